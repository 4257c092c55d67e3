// Database bytes and scripted record answers for the tests of the record operations.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/cp866.h"

namespace e2e {

inline constexpr std::size_t RECLEN = 104;
inline constexpr int NNUMBERS = 18;  // d, v[0..9], kl, pot, t1, t2, g1, g2, mas

inline std::string count_word(int q) {
    auto v = static_cast<std::uint16_t>(q);
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

// A record's bytes: n, then the text fields as given (padded with NULs to their width, so a
// caller may put bytes after the NUL), the numbers first, first + 1, ... in file order.
inline std::string record(int n, const std::string& typ, float first, const std::string& post) {
    std::string r(RECLEN, '\0');
    std::memcpy(&r[0], count_word(n).data(), 2);
    std::memcpy(&r[2], typ.data(), typ.size() < 10 ? typ.size() : 10);
    for (int i = 0; i < NNUMBERS; ++i) {
        float f = first + static_cast<float>(i);
        std::memcpy(&r[12 + 4 * i], &f, 4);
    }
    std::memcpy(&r[84], post.data(), post.size() < 20 ? post.size() : 20);
    return r;
}

// The answers that enter such a record, all on one line.
inline std::string answers(const std::string& typ, float first, const std::string& post) {
    std::string s = typ;
    char b[32];
    for (int i = 0; i < NNUMBERS; ++i) {
        std::snprintf(b, sizeof b, " %.9g", static_cast<double>(first + static_cast<float>(i)));
        s += b;
    }
    return s + " " + post + "\n";
}

// Record i (from 0) of the standard test database: "T001", numbers from 10 * (i + 1), "P001".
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
inline std::string std_record(int i, int n) {
    return record(n, typ_of(i), first_of(i), post_of(i));
}

// A database of `count` standard records, numbered 1 .. count.
inline std::string database(int count) {
    std::string d = count_word(count);
    for (int i = 0; i < count; ++i) d += std_record(i, i + 1);
    return d;
}

// Record i (from 0) of a database's bytes.
inline std::string rec(const std::string& db, int i) { return db.substr(2 + RECLEN * i, RECLEN); }

// The texts of the two operations.
inline const std::string COUNT = "введiть кiлькiсть нових структур  "_866;
inline const std::string DCOUNT = "\nвведiть к-сть структур якi потрiбно знищити "_866;
inline const std::string DNUM = "\nвведiть № структур якi потрiбно знищити "_866;
inline const std::string NOT_MORE_50 = "\nне бiльше 50 структур "_866;

}  // namespace e2e
