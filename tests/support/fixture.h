// Database files for tests, built from records.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "storage/storage.h"

namespace e2e {

// A record numbered n with a type and a diameter; the other numbers follow from n.
inline sp record(int n, const char* typ = "T", float d = 1) {
    sp r{};
    r.n = static_cast<std::int16_t>(n);
    std::strncpy(r.typ, typ, sizeof r.typ);
    r.d = d;
    for (int i = 0; i < NSPEEDS; ++i) r.v[i] = static_cast<float>(n * 10 + i);
    r.kl = 1;
    r.pot = 2;
    r.t1 = 3;
    r.t2 = 4;
    r.g1 = 5;
    r.g2 = 6;
    r.mas = 7;
    std::strcpy(r.post, "P");
    return r;
}

inline std::string bytes_of(const sp& r) {
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

// The count word and the records, as a database file holds them (or another count word).
inline constexpr int AS_MANY = 1 << 20;  // the count word says how many records follow
inline std::string database(const std::vector<sp>& recs, int count = AS_MANY) {
    auto q = static_cast<std::int16_t>(count == AS_MANY ? static_cast<int>(recs.size()) : count);
    std::string s(reinterpret_cast<const char*>(&q), 2);
    for (const auto& r : recs) s += bytes_of(r);
    return s;
}

inline std::vector<sp> numbered(int k) {
    std::vector<sp> v;
    for (int n = 1; n <= k; ++n) v.push_back(record(n));
    return v;
}

}  // namespace e2e
