// A database file as the commands see it, read only: its shape and its faults, and `check`.
#include <cerrno>
#include <cstring>
#include <string>

#include "exchange/inside.h"

namespace exch {

// Judges a database file by its count word and its length, and puts what is wrong into words. The
// check then walks the records one at a time through the shared st, which each read overwrites,
// while an import uses the same survey and record reads to vet and copy the old content. Whoever
// opened the stream closes it, also after a failed look.
fio::stream* open_db(const char* db) {
    fio::stream* f = fio::fopen(db, "r");
    if (!f) say("cannot open %s: %s", db, fio::reason(errno));
    return f;
}

bool look_at(fio::stream* f, const char* db, survey& v) {
    // Zeroed so that an empty file gives a count of 0.
    unsigned char b[2] = {0, 0};
    fio::rewind(f);
    fio::fread(b, 1, 2, f);
    v.length = fio::length(f);
    if (f->err || v.length < 0) {
        say("cannot read %s: %s", db, fio::reason(f->err ? f->err : EIO));
        return false;
    }
    // As the dialogue reads it: a file too short for its count word reads as far as it goes.
    v.s.count = static_cast<std::int16_t>(b[0] | (b[1] << 8));
    // The division drops a partial last record: 314 bytes hold 3 whole records of 104, so a count
    // of 5 is damaged.
    v.s.whole = v.length >= HEADER ? (v.length - HEADER) / size : 0;
    // A lone zero byte would pass as a count of 0, hence the test for length 1; whole records
    // beyond the count are no damage.
    v.s.damaged = v.length == 1 || v.s.count < 0 || v.s.count > MAXREC || v.s.whole < v.s.count;
    return true;
}

bool read_record(fio::stream* f, const char* db, long i) {
    if (fio::fseek(f, HEADER + size * i) == 0 && fio::fread(&st, size, 1, f) == 1) return true;
    say("cannot read %s: %s", db, f->err ? fio::reason(f->err) : "it changed while being read");
    return false;
}

int shape_faults(const survey& v, std::string faults[2]) {
    int n = 0;
    const shape& s = v.s;
    if (s.count < 0 || s.count > MAXREC)
        faults[n++] =
            "a count of " + std::to_string(s.count) + ", outside 0-" + std::to_string(MAXREC);
    // Both faults can hold at once: a count of 400 in 314 bytes fills both slots.
    if (v.length == 1 || (s.count > 0 && s.whole < s.count))
        faults[n++] = std::to_string(v.length) + " bytes, too short for a count of " +
                      std::to_string(s.count);
    return n;
}

int check_db(const char* db) {
    fio::stream* f = open_db(db);
    if (!f) return 1;
    survey v;
    bool ok = look_at(f, db, v);
    int status = ok ? 0 : 1;
    std::string faults[2];
    for (int k = 0, n = ok ? shape_faults(v, faults) : 0; k < n; ++k) {
        say("%s: %s", db, faults[k].c_str());
        status = 1;
    }
    // The records that are there, as reading in order finds them.
    for (long i = 0; ok && i < v.s.showable(); ++i) {
        // An unreadable record ends the walk; a faulty field only sets the status, so later
        // records are still checked.
        if (!read_record(f, db, i)) {
            status = 1;
            break;
        }
        bool numbered = st.n == i + 1;
        // The search is bounded by the field's width because the NUL may be missing.
        bool typ_ended = std::memchr(st.typ, 0, TYP_WIDTH) != nullptr;
        bool post_ended = std::memchr(st.post, 0, POST_WIDTH) != nullptr;
        if (!numbered) say("%s: record %ld has the number %d", db, i + 1, st.n);
        if (!typ_ended) say("%s: record %ld: the type has no NUL", db, i + 1);
        if (!post_ended) say("%s: record %ld: the supplier has no NUL", db, i + 1);
        if (!numbered || !typ_ended || !post_ended) status = 1;
    }
    fio::fclose(f);
    return status;
}

}  // namespace exch
