// The wildcard matcher on its own: results, and where the cursors stop.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "select/select.h"
#include "text/cp866.h"

namespace {

// Each string in a heap block of exactly its length and NUL, so the sanitizer sees a read
// past either NUL.
std::unique_ptr<char[]> exact(const std::string& s) {
    auto b = std::make_unique<char[]>(s.size() + 1);
    std::memcpy(b.get(), s.c_str(), s.size() + 1);
    return b;
}

struct match_case {
    std::string pattern, text;
    int want;
    long stop;  // where both cursors are left: the pair of bytes that decided
};

TEST(Por, Cases) {
    const match_case cases[] = {
        {"ABC", "ABC", 1, 3},
        {"ABC", "ABCD", 0, 3},
        {"ABC", "AB", 0, 2},
        {"ABC", "abc", 0, 0},
        {"B?D", "BAD", 1, 3},
        {"B?D", "B1D", 1, 3},
        {"B?D", "BD", 0, 2},
        {"B?D", "BAAD", 0, 2},
        {"?", "X", 1, 1},
        {"?", "", 0, 0},
        {"?", "XY", 0, 1},
        {"A*", "AB", 1, 1},
        {"A*", "A12345", 1, 1},
        {"A*", "A", 0, 1},
        {"*", "X", 1, 0},
        {"*", "XYZ", 1, 0},
        {"*", "", 0, 0},
        {"A*Z", "AB", 1, 1},
        {"A*Z", "AXY", 1, 1},
        {"AB*", "AB", 0, 2},
        {"?*", "AB", 1, 1},
        {"?*", "ABC", 1, 1},
        {"?*", "A", 0, 1},
        {"", "", 1, 0},
        {"", "A", 0, 0},
        {"A", "?", 0, 0},
        {"A", "*", 0, 0},
        {"?", "?", 1, 1},
        // Bytes of CP866: capitals and small letters are different bytes, and '?' takes one
        // Cyrillic letter, a single byte here.
        {"МОТОР"_866, "МОТОР"_866, 1, 5},
        {"МОТОР"_866, "мотор"_866, 0, 0},
        {"мОТОР"_866, "мотор"_866, 0, 1},
        {"Є?"_866, "єж"_866, 0, 0},
        {"?"_866, "Ж"_866, 1, 1},
        {"?i?"_866, "гiр"_866, 1, 3},
        {"З*"_866, "Завод"_866, 1, 1},
        {"з*"_866, "Завод"_866, 0, 0},
    };
    for (const auto& c : cases) {
        auto p = exact(c.pattern), t = exact(c.text);
        m = p.get();
        m2 = t.get();
        EXPECT_EQ(por(), c.want) << '"' << c.pattern << "\" vs \"" << c.text << '"';
        EXPECT_EQ(m - p.get(), c.stop) << c.pattern << " vs " << c.text;
        EXPECT_EQ(m2 - t.get(), c.stop) << c.pattern << " vs " << c.text;
    }
}

TEST(Por, EveryByteButTheWildcardsStandsForItself) {
    char p[2] = {}, t[2] = {};
    for (int a = 1; a < 256; ++a) {
        p[0] = static_cast<char>(a);
        for (int b = 1; b < 256; ++b) {
            t[0] = static_cast<char>(b);
            m = p;
            m2 = t;
            int want = a == '?' || a == '*' || a == b ? 1 : 0;
            ASSERT_EQ(por(), want) << a << " vs " << b;
        }
    }
}

}  // namespace
