// Records and database files for the tests, in two views that do not lean on each other.
//
// `raw::` lays out a file's bytes by hand, from offsets written out here, and never touches
// `sp`: a test of the file format compares the program's bytes with these, so it does not
// trust the struct it tests. The `sp_` builders make records through the program's own struct,
// for tests that are about the dialogue and only need records of a certain kind in a file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "storage/storage.h"

namespace e2e {

// ---- the file's bytes, by hand -------------------------------------------------------------
namespace raw {

// One record: n at 0 (2 bytes), typ at 2 (10 bytes), the numbers from 12 (4 bytes each, in file
// order: d, v[0..9], kl, pot, t1, t2, g1, g2, mas), post at 84 (20 bytes); 104 bytes in all.
inline constexpr std::size_t RECLEN = 104;
inline constexpr std::size_t TYP_AT = 2, TYP_LEN = 10;
inline constexpr std::size_t NUMBERS_AT = 12;
inline constexpr std::size_t POST_AT = 84, POST_LEN = 20;
inline constexpr int NNUMBERS = 18;

// A 16-bit word, little-endian: the count word, or a record's number.
inline std::string count_word(int q) {
    auto v = static_cast<std::uint16_t>(q);
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

// A record's bytes: n, then the text fields as given (padded with NULs to their width, so a
// caller may put bytes after the NUL), the numbers first, first + 1, ... in file order.
inline std::string record(int n, const std::string& typ, float first, const std::string& post) {
    std::string r(RECLEN, '\0');
    std::memcpy(&r[0], count_word(n).data(), 2);
    std::memcpy(&r[TYP_AT], typ.data(), std::min(typ.size(), TYP_LEN));
    for (int i = 0; i < NNUMBERS; ++i) {
        float f = first + static_cast<float>(i);
        std::memcpy(&r[NUMBERS_AT + 4 * static_cast<std::size_t>(i)], &f, 4);
    }
    std::memcpy(&r[POST_AT], post.data(), std::min(post.size(), POST_LEN));
    return r;
}

// Record i (from 0) of the standard test database: type "T001", numbers from 10 * (i + 1),
// supplier "P001", numbered n.
inline std::string typ_of(int i) {
    char b[16];
    std::snprintf(b, sizeof b, "T%03d", i + 1);
    return b;
}
inline std::string post_of(int i) {
    char b[16];
    std::snprintf(b, sizeof b, "P%03d", i + 1);
    return b;
}
inline float first_of(int i) { return 10.0f * static_cast<float>(i + 1); }
inline std::string standard_record(int i, int n) {
    return record(n, typ_of(i), first_of(i), post_of(i));
}

// A database of `count` standard records, numbered 1 .. count.
inline std::string database(int count) {
    std::string d = count_word(count);
    for (int i = 0; i < count; ++i) d += standard_record(i, i + 1);
    return d;
}

// Record i (from 0) of a database's bytes.
inline std::string record_at(const std::string& file, int i) {
    return file.substr(2 + RECLEN * static_cast<std::size_t>(i), RECLEN);
}

}  // namespace raw

// ---- files a reader must tell apart -------------------------------------------------------
// A database is damaged when the file is 1 byte long, its count is below 0 or above 316, or it
// holds fewer whole records than its count says. Bytes after the last record are no damage, and
// a 0-byte file is an empty database. These files, built from standard records, sit on both
// sides of that rule; each operation's test says what it does with each of them.
enum class file_kind {
    THREE_RECORDS,
    EMPTY_FILE,
    NO_RECORDS,
    TRAILING_BYTES,
    ONE_BYTE,
    NEGATIVE_COUNT,
    LOWEST_COUNT,
    COUNT_ABOVE_RECORDS,
    HALF_A_RECORD,
    COUNT_ABOVE_316,
    COUNT_317_ALL_THERE,
};

struct test_file {
    file_kind kind;
    const char* what;
    bool damaged;       // refused by every change, and given the damage notice when read
    std::size_t shown;  // the records reading in order shows (a listing, a selection of all)
    std::string bytes;
};

inline const std::vector<test_file>& test_files() {
    using enum file_kind;
    const auto word = raw::count_word;
    const std::string three = raw::database(3).substr(2);  // three records without their count
    const std::string tail(50, 'x');                       // less than a record
    // clang-format off
    static const std::vector<test_file> files = {
        {THREE_RECORDS,        "three records",                    false, 3,   word(3) + three},
        {EMPTY_FILE,           "a 0-byte file: an empty database", false, 0,   ""},
        {NO_RECORDS,           "count 0, no records",              false, 0,   word(0)},
        {TRAILING_BYTES,       "bytes after the last record",      false, 3,   word(3) + three + tail},
        {ONE_BYTE,             "a 1-byte file",                    true,  0,   "\x01"},
        // The records there are not shown.
        {NEGATIVE_COUNT,       "count -1, three records",          true,  0,   word(-1) + three},
        {LOWEST_COUNT,         "count -32768, three records",      true,  0,   word(-32768) + three},
        // What is there is shown, not the half.
        {COUNT_ABOVE_RECORDS,  "count 5, three records",           true,  3,   word(5) + three},
        {HALF_A_RECORD,        "count 4, three and half a fourth", true,  3,   word(4) + three + tail},
        {COUNT_ABOVE_316,      "count 317, three records",         true,  3,   word(317) + three},
        // Damaged by its count alone: every record it counts is there, and reading in order is
        // not bound by 316.
        {COUNT_317_ALL_THERE,  "count 317, all 317 records",       true,  317, raw::database(317)},
    };
    // clang-format on
    return files;
}

// ---- records through sp --------------------------------------------------------------------
using change = std::function<void(sp&)>;

// A record numbered n: every byte `fill`, then type "T" and supplier "P", then `c`.
inline sp sp_record(int n, const change& c = {}, unsigned char fill = 0) {
    sp r;
    std::memset(&r, fill, sizeof r);
    r.n = static_cast<std::int16_t>(n);
    std::strcpy(r.typ, "T");
    std::strcpy(r.post, "P");
    if (c) c(r);
    return r;
}

// A copy of r with `c` made to it.
inline sp sp_with(sp r, const change& c) {
    c(r);
    return r;
}

// Records numbered 1, 2, ..., each with its own change.
inline std::vector<sp> sp_records(const std::vector<change>& cs) {
    std::vector<sp> rs;
    for (std::size_t k = 0; k < cs.size(); ++k)
        rs.push_back(sp_record(static_cast<int>(k + 1), cs[k]));
    return rs;
}

// A record whose every number is set and tells its field apart: d 1, v[i] = 10 n + i, and
// kl, pot, t1, t2, g1, g2, mas 1 to 7.
inline sp sp_sample(int n) {
    return sp_record(n, [n](sp& r) {
        r.d = 1;
        for (int i = 0; i < NSPEEDS; ++i) r.v[i] = static_cast<float>(n * 10 + i);
        r.kl = 1;
        r.pot = 2;
        r.t1 = 3;
        r.t2 = 4;
        r.g1 = 5;
        r.g2 = 6;
        r.mas = 7;
    });
}

// Samples numbered 1 .. k.
inline std::vector<sp> sp_samples(int k) {
    std::vector<sp> v;
    for (int n = 1; n <= k; ++n) v.push_back(sp_sample(n));
    return v;
}

// The numeric fields in dialogue order: d, v[0] .. v[9], kl, pot, t1, t2, g1, g2, mas.
inline std::vector<float*> numbers_of(sp& r) {
    std::vector<float*> f{&r.d};
    for (float& v : r.v) f.push_back(&v);
    for (float* p : {&r.kl, &r.pot, &r.t1, &r.t2, &r.g1, &r.g2, &r.mas}) f.push_back(p);
    return f;
}

// Sets every field but n: the type, the numbers base + 0.25, base + 0.5, ... in dialogue order,
// the supplier. The text bytes after the NULs stay as they were, as typing leaves them, and
// every number is exact in a float, so typing it back gives the same bits.
inline change every_field(const char* typ, float base, const char* post) {
    return [=](sp& r) {
        std::strcpy(r.typ, typ);
        float step = 0;
        for (float* f : numbers_of(r)) *f = base + (step += 0.25f);
        std::strcpy(r.post, post);
    };
}

// A record's bytes as the program's struct holds them.
inline std::string sp_bytes(const sp& r) {
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

// A count word as given, then the records.
inline std::string sp_file(const std::vector<sp>& rs, int count) {
    std::string s = raw::count_word(count);
    for (const sp& r : rs) s += sp_bytes(r);
    return s;
}
inline std::string sp_file(const std::vector<sp>& rs) {
    return sp_file(rs, static_cast<int>(rs.size()));
}

// ---- the answers that type a record in -----------------------------------------------------
// For raw::record(n, typ, first, post), all on one line.
inline std::string answers(const std::string& typ, float first, const std::string& post) {
    std::string s = typ;
    char b[32];
    for (int i = 0; i < raw::NNUMBERS; ++i) {
        std::snprintf(b, sizeof b, " %.9g", static_cast<double>(first + static_cast<float>(i)));
        s += b;
    }
    return s + " " + post + "\n";
}

// For every field of r but n, all on one line.
inline std::string answers(sp r) {
    std::string s(r.typ, strnlen(r.typ, sizeof r.typ));
    char b[32];
    for (float* f : numbers_of(r)) {
        std::snprintf(b, sizeof b, " %.9g", static_cast<double>(*f));
        s += b;
    }
    return s + " " + std::string(r.post, strnlen(r.post, sizeof r.post)) + "\n";
}

}  // namespace e2e
