// Fuzzes import: any bytes as the CSV or JSON file imported into a database of three records.
// Import never crashes; a refused file leaves the database byte for byte as it was and no other
// file behind; an accepted one leaves a whole database that holds the old records first.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common.h"
#include "exchange/exchange.h"
#include "storage/storage.h"
#include "term/console.h"

namespace {

constexpr const char* DB = "db";
constexpr const char* IN = "in";
constexpr int HAD = 3;

char place[fio::PATH_CAP];  // the scratch directory
// Empty until setup has run, which is how the entry point knows to call it once; later runs only
// read it.
std::string start;          // the database before each run

// Truncates first, so a shorter input keeps no tail of the one before, and loops because write may
// take only part of the bytes.
void put_file(const char* name, std::string_view bytes) {
    int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    expect(fd >= 0, "a scratch file opens");
    for (std::size_t at = 0; at < bytes.size();) {
        ssize_t w = ::write(fd, bytes.data() + at, bytes.size() - at);
        expect(w > 0, "a scratch file takes its bytes");
        at += static_cast<std::size_t>(w);
    }
    ::close(fd);
}

// Skips just the two directory entries themselves, so a leftover file with a dot-led name is
// counted too.
std::size_t files_here() {
    DIR* d = ::opendir(".");
    expect(d != nullptr, "the scratch directory opens");
    std::size_t n = 0;
    while (const dirent* e = ::readdir(d))
        n += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
    ::closedir(d);
    return n;
}

// The files go first because rmdir removes only an empty directory. Their relative names resolve
// through setup's chdir.
void clean_up() {
    ::unlink(DB);
    ::unlink(IN);
    ::rmdir(place);
}

void setup() {
    std::snprintf(place, sizeof place, "%s/equipdb-fuzz-import-XXXXXX", scratch_place());
    expect(::mkdtemp(place) && ::chdir(place) == 0, "the scratch directory is made");
    std::atexit(clean_up);
    std::int16_t q = HAD;
    start.assign(reinterpret_cast<const char*>(&q), sizeof q);
    for (int i = 0; i < HAD; ++i) {
        sp r{};
        r.n = static_cast<std::int16_t>(i + 1);
        std::snprintf(r.typ, sizeof r.typ, "T%d", i + 1);
        r.d = static_cast<float>(i);
        start.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
}

// A thrown failure becomes a status here, since an exception leaving the fuzz target would end the
// run.
int import() {
    try {
        return exch::import_db(DB, IN);
    } catch (const failure&) {
        return FAILED;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t n) {
    if (start.empty()) setup();
    // Written anew each time, as an accepted import in the run before has changed it.
    put_file(DB, start);
    put_file(IN, std::string_view(reinterpret_cast<const char*>(data), n));
    int status = import();
    std::string after = read_all(DB);
    // The two are DB and IN; this is checked before the status, so it binds refused and accepted
    // imports alike.
    expect(files_here() == 2, "import leaves no other file");
    if (status != 0) {
        expect(after == start, "a refused import changes nothing");
        return 0;
    }
    // The size comparison comes first: it keeps the unsigned subtraction from wrapping and ensures
    // the count word copied next is there.
    expect(after.size() >= start.size() && (after.size() - HEADER) % size == 0,
           "an import leaves whole records");
    std::int16_t q;
    std::memcpy(&q, after.data(), sizeof q);
    // Equality rules out both missing and trailing records: a count of 5 needs exactly HEADER + 5
    // * size bytes. A count still at 3 passes, as an import that added nothing.
    expect(q >= HAD && q <= MAXREC && HEADER + size * q == static_cast<long>(after.size()),
           "the count is the records there are, at most 316");
    // Compared from HEADER on, because the count word before it may rightly have grown.
    expect(after.compare(HEADER, start.size() - HEADER, start, HEADER) == 0,
           "the old records come first, unchanged");
    // Places count from 0 and numbers from 1: the first new record, at i = 3, must carry n = 4.
    for (int i = HAD; i < q; ++i) {
        sp r;
        std::memcpy(&r, after.data() + HEADER + size * i, sizeof r);
        expect(r.n == i + 1, "a new record is numbered by its place");
        expect(std::memchr(r.typ, 0, sizeof r.typ) && std::memchr(r.post, 0, sizeof r.post),
               "a new record's texts end in the field");
    }
    return 0;
}
