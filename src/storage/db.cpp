// The record buffer, the streams, and the accesses of the database file and the working copy.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "storage/room.h"
#include "storage/storage.h"

sp st{};                      // written by every read, entry and copy
fio::stream* pf = nullptr;    // opened and closed within one operation
fio::stream* pf1 = nullptr;   // likewise
char filename[NAME_WIDTH]{};  // written once, by the start-up dialogue
std::int16_t ff = 0;          // set by the start-up dialogue, cleared by neww

storage_state storage_room;

void listen(listener l) { storage_room.told = l; }

void tell(moment m, const char* name) {
    if (storage_room.told) storage_room.told(m, name);
}

void reset_storage() {
    listener kept = storage_room.told;  // set once at start, not a session's state
    storage_room = storage_state{};
    storage_room.told = kept;
}

namespace {

[[noreturn]] void fail_stream(fio::stream* f, const char* verb) {
    int err = f->err ? f->err : EIO;
    const char* then = workcopy_failed(f);
    fio::abandon(f);
    fail_file(f->word, verb, f->name, fio::reason(err), then);
}

long offset_of(int i) { return HEADER + static_cast<long>(size) * i; }

void seek(fio::stream* f, long at) {
    if (fio::fseek(f, at) != 0) fail_stream(f, "seek in");
}

// Reads a whole record into st, or leaves st as it was when the file ends first.
bool read_record(fio::stream* f) {
    sp r;
    std::size_t got = fio::fread(&r, size, 1, f);
    if (f->err) fail_stream(f, "read");
    if (got != 1) return false;
    st = r;
    return true;
}

}  // namespace

// ---- failing -------------------------------------------------------------------------------
void give_up(const char* word, const char* fmt, ...) {
    // Whatever the streams hold back is given up with them: the exit must not write it.
    for (fio::stream** f : {&pf, &pf1}) {
        fio::abandon(*f);
        *f = nullptr;
    }
    std::va_list ap;
    va_start(ap, fmt);
    failure f = vfailed(word, fmt, ap);
    va_end(ap);
    throw f;
}

void fail_file(const char* word, const char* verb, const char* file, const char* reason,
               const char* then) {
    char name[fio::PATH_CAP];
    fio::disk_name(file, name, sizeof name);
    if (then && *then) give_up(word, "cannot %s %s: %s; %s", verb, name, reason, then);
    give_up(word, "cannot %s %s: %s", verb, name, reason);
}

// ---- opening and closing -------------------------------------------------------------------
fio::stream* open_or_fail(const char* name, const char* mode, const char* word) {
    fio::stream* f = fio::fopen(name, mode);
    if (!f) fail_file(word, "open", name, fio::reason(errno));
    f->word = word;
    return f;
}

void close_or_fail(fio::stream*& f) {
    if (!f) return;
    fio::stream* g = f;
    f = nullptr;
    if (fio::flush(g) != 0) fail_stream(g, "write");
    if (fio::fclose(g) != 0) fail_stream(g, "close");
}

void flush_or_fail(fio::stream* f) {
    if (fio::flush(f) != 0) fail_stream(f, "write");
}

void sync_or_fail(fio::stream* f) {
    if (fio::flush(f) != 0) fail_stream(f, "write");
    if (fio::fsync(f) != 0) fail_stream(f, "sync");
}

void before_change() {
    tell(moment::CHANGING);  // throws when the output is lost
}

void settle_files() {
    for (fio::stream* f : {pf, pf1})
        if (f && fio::flush(f) != 0) fail_stream(f, "write");
}

// ---- accesses ------------------------------------------------------------------------------
std::int16_t rdcount(fio::stream* f) {
    fio::rewind(f);
    unsigned char b[2] = {0, 0};
    fio::fread(b, 1, 2, f);
    if (f->err) fail_stream(f, "read");
    // A file too short to hold its count reads as far as it goes; an empty file is count 0.
    return static_cast<std::int16_t>(b[0] | (b[1] << 8));
}

void wrcount(fio::stream* f, std::int16_t q) {
    fio::rewind(f);
    if (fio::fwrite(&q, 2, 1, f) != 1) fail_stream(f, "write");
}

bool rdrec(fio::stream* f, int i) {
    seek(f, offset_of(i));
    return read_record(f);
}

void wrrec(fio::stream* f, int i) {
    seek(f, offset_of(i));
    if (fio::fwrite(&st, size, 1, f) != 1) fail_stream(f, "write");
}

void take_or_fail(fio::stream* f, int i) {
    if (rdrec(f, i)) return;
    char name[fio::PATH_CAP];
    fio::disk_name(f->name, name, sizeof name);
    give_up(f->word, "%s ends before its record %d: it changed while in use", name, i + 1);
}

void seekfirst(fio::stream* f) { seek(f, HEADER); }

bool rdnext(fio::stream* f) { return read_record(f); }

bool same_content(fio::stream* a, fio::stream* b) {
    if (fio::length(a) != fio::length(b)) return false;
    constexpr std::size_t PIECE = 4096;
    char x[PIECE], y[PIECE];
    fio::rewind(a);
    fio::rewind(b);
    for (;;) {
        std::size_t n = fio::fread(x, 1, PIECE, a), m = fio::fread(y, 1, PIECE, b);
        if (a->err || b->err || n != m || std::memcmp(x, y, n) != 0) return false;
        if (n == 0) return true;
    }
}

// ---- the shape of a file -------------------------------------------------------------------
shape look(fio::stream* f) {
    shape s{};
    s.count = rdcount(f);
    long len = fio::length(f);
    if (len < 0) fail_stream(f, "read");
    s.whole = len >= HEADER ? (len - HEADER) / size : 0;
    s.damaged = len == 1 || s.count < 0 || s.count > MAXREC || s.whole < s.count;
    return s;
}
