// Fuzzes the database file reader: any bytes as a database, through the shape check, the
// listing and the selection, which must read it within its bounds and never change it.
//
// The bytes become the file "db" in a scratch directory. The console reads scripted answers
// and keys from files there and writes to one, where the records shown are counted. Besides the
// fixed criteria, the bytes after the file's last whole record are typed as criteria too.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common.h"
#include "dialogue/fields.h"
#include "dialogue/said.h"
#include "records/records.h"
#include "select/select.h"
#include "storage/storage.h"
#include "term/console.h"
#include "text/cp866.h"
#include "text/text.h"

namespace {

constexpr const char* DB = "db";
// Keys enough for every record of the largest file a run takes, and the waits after them.
constexpr std::size_t MAX_BYTES = 1 << 20;
constexpr std::size_t KEYS = MAX_BYTES / size + 16;

// Selection's answers, field by field: a number's "0" switches it off, and so does a pattern
// beginning with the digit 0; "a b" is the range a < x < b.
constexpr const char* ALL_OFF = "0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n";
// typ "?*" (two characters or more), -1e38 < d < 1e38, -1 < v[9] < 100, post "*" (not empty).
constexpr const char* SOME_ON =
    "?*\n-1e38 1e38\n0\n0\n0\n0\n0\n0\n0\n0\n0\n-1 100\n0\n0\n0\n0\n0\n0\n0\n*\n";
constexpr float D_LOW = -1e38f, D_HIGH = 1e38f, V_LOW = -1, V_HIGH = 100;
constexpr int LAST_SPEED = NSPEEDS - 1;

enum script { KEYS_ONLY, SELECT_ALL, SELECT_SOME, TYPED, SCRIPTS };
int scripts[SCRIPTS];
int out = -1;

void write_all(int fd, std::string_view s) {
    expect(::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0, "a scratch file empties");
    for (std::size_t at = 0; at < s.size();) {
        ssize_t w = ::write(fd, s.data() + at, s.size() - at);
        expect(w > 0, "a scratch file takes its bytes");
        at += static_cast<std::size_t>(w);
    }
}

int scratch(const char* name, std::string_view content) {
    int fd = ::open(name, O_RDWR | O_CREAT | O_TRUNC, 0600);
    expect(fd >= 0, "a scratch file opens");
    write_all(fd, content);
    return fd;
}

char place[fio::PATH_CAP];  // the scratch directory

constexpr const char* SCRATCH[] = {"keys", "all", "some", "typed", "out", DB};

void clean_up() {
    for (const char* name : SCRATCH) ::unlink(name);
    ::rmdir(place);
}

void setup() {
    std::snprintf(place, sizeof place, "%s/equipdb-fuzz-db-XXXXXX", scratch_place());
    expect(::mkdtemp(place) && ::chdir(place) == 0, "the scratch directory is made");
    std::atexit(clean_up);
    std::string keys(KEYS, 'x');
    scripts[KEYS_ONLY] = scratch("keys", keys);
    scripts[SELECT_ALL] = scratch("all", ALL_OFF + keys);
    scripts[SELECT_SOME] = scratch("some", SOME_ON + keys);
    scripts[TYPED] = scratch("typed", "");
    out = scratch("out", "");
    std::strcpy(filename, DB);
}

// ---- what the bytes say, by the file format ------------------------------------------------
struct expected {
    long count, whole, shown;
    bool damaged;
};

// The count word, little-endian; a file too short for it reads as far as it goes.
long count_of(std::string_view f) {
    unsigned lo = f.size() > 0 ? static_cast<unsigned char>(f[0]) : 0;
    unsigned hi = f.size() > 1 ? static_cast<unsigned char>(f[1]) : 0;
    return static_cast<std::int16_t>(lo | hi << 8);
}

expected shape_of(std::string_view f) {
    expected e{};
    e.count = count_of(f);
    e.whole = f.size() >= HEADER ? static_cast<long>((f.size() - HEADER) / size) : 0;
    e.damaged = f.size() == 1 || e.count < 0 || e.count > MAXREC || e.whole < e.count;
    e.shown = e.count <= 0 ? 0 : e.count < e.whole ? e.count : e.whole;
    return e;
}

sp record(std::string_view f, long i) {
    sp r;
    std::memcpy(&r, f.data() + HEADER + size * i, sizeof r);
    return r;
}

std::size_t stored_length(const char* field, int width) { return field_text(field, width).size(); }

// SOME_ON's criteria, said straight.
bool some_on(const sp& r) {
    return stored_length(r.typ, TYP_WIDTH) >= 2 && D_LOW < r.d && r.d < D_HIGH &&
           V_LOW < r.v[LAST_SPEED] && r.v[LAST_SPEED] < V_HIGH &&
           stored_length(r.post, POST_WIDTH) >= 1;
}

long passing(std::string_view f, const expected& e) {
    long n = 0;
    for (long i = 0; i < e.shown; ++i) n += some_on(record(f, i));
    return n;
}

// ---- one run of the dialogue ---------------------------------------------------------------
std::size_t occurrences(const std::string& s, const char* cp866) {
    char word[64];
    std::size_t len = text::to_locale(cp866, std::strlen(cp866), word, sizeof word);
    std::size_t n = 0;
    for (std::size_t at = s.find(word, 0, len); at != std::string::npos;
         at = s.find(word, at + len, len))
        ++n;
    return n;
}

struct seen {
    std::size_t records, notices;
};

// Runs the operation with the console on the script, and counts what it showed. `may_end`: the
// script may run out, which then ends the operation.
template <class F>
seen run(int script_fd, bool utf8, F operation, bool may_end = false) {
    text::set_utf8(utf8);
    write_all(out, "");
    expect(::lseek(script_fd, 0, SEEK_SET) == 0, "a script rewinds");
    con::attach(script_fd, out);
    try {
        operation();
    } catch (const failure&) {
        expect(may_end, "reading a database that stays put never ends the program");
    }
    con::flush();
    std::string shown = read_all("out");
    return {occurrences(shown, " \n\xfc "), occurrences(shown, "\nБД пошкоджена "_866)};
}

std::size_t files_here() {
    DIR* d = ::opendir(".");
    expect(d != nullptr, "the scratch directory opens");
    std::size_t n = 0;
    while (const dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
    ::closedir(d);
    return n;
}

void unchanged(std::string_view f) {
    expect(read_all(DB) == f, "reading never changes the file");
    expect(files_here() == std::size(SCRATCH), "reading makes no file");
}

void check_shape(std::string_view f, const expected& e) {
    seen s = run(scripts[KEYS_ONLY], false, [&] {
        pf = open_or_fail(DB, "r+", word::FACK);
        shape got{};
        bool bad = damaged_notice_and_key(pf, got);
        close_or_fail(pf);
        expect(bad == e.damaged && got.damaged == e.damaged, "the shape check finds the damage");
        expect(got.count == e.count && got.whole == e.whole, "the shape is the file's");
        expect(got.showable() == e.shown, "the records to show are the whole ones counted");
    });
    expect(s.notices == (e.damaged ? 1u : 0u), "a damaged file gets its notice");
    unchanged(f);
}

void check_listing(std::string_view f, const expected& e) {
    seen s = run(scripts[KEYS_ONLY], false, dir);
    expect(s.records == static_cast<std::size_t>(e.shown), "the listing shows the whole records");
    expect(s.notices == (e.damaged ? 1u : 0u), "a damaged listing ends with its notice");
    unchanged(f);
}

void check_selections(std::string_view f, const expected& e) {
    seen s = run(scripts[SELECT_ALL], true, search);
    expect(s.records == static_cast<std::size_t>(e.shown), "with every field off, all are shown");
    expect(s.notices == (e.damaged ? 1u : 0u), "a damaged selection ends with its notice");
    unchanged(f);
    s = run(scripts[SELECT_SOME], false, search);
    expect(s.records == static_cast<std::size_t>(passing(f, e)), "the records that pass are shown");
    unchanged(f);
}

// The bytes after the last whole record are no part of the database: they are typed as the
// criteria too, then every field off, then keys. The answers may be refused until the script
// runs out; whatever happens, no more records are shown than the file holds.
void check_typed_selection(std::string_view f, const expected& e) {
    std::size_t end = std::min(f.size(), static_cast<std::size_t>(HEADER + size * e.whole));
    std::string typed = std::string(f.substr(end)) + "\n" + ALL_OFF + std::string(KEYS, 'x');
    write_all(scripts[TYPED], typed);
    seen s = run(scripts[TYPED], false, search, true);
    expect(s.records <= static_cast<std::size_t>(e.shown), "no selection shows more than there is");
    unchanged(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t n) {
    if (n > MAX_BYTES) return 0;
    if (out < 0) setup();
    std::string_view f(reinterpret_cast<const char*>(data), n);
    int fd = scratch(DB, f);
    ::close(fd);
    expected e = shape_of(f);
    check_shape(f, e);
    check_listing(f, e);
    check_selections(f, e);
    check_typed_selection(f, e);
    return 0;
}
