// The forms export writes a float in: the shortest digits that read back to the same float,
// plainly for decimal exponents -4 .. 15, else in scientific form.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "exchange/exchange.h"

namespace {

struct row {
    float f;
    const char* csv;
    const char* json;  // where it differs
    const char* trap;
};

const float NaN = __builtin_nanf(""), INF = __builtin_inff();

// clang-format off
const row ROWS[] = {
    {0.0f,           "0",             nullptr, "zero"},
    {-0.0f,          "-0",            "-0.0",  "a JSON -0 would read back as the integer 0"},
    {NaN,            "nan",           nullptr, "no payload kept"},
    {-NaN,           "nan",           nullptr, "no sign kept"},
    {INF,            "inf",           nullptr, "infinity"},
    {-INF,           "-inf",          nullptr, "its negative"},
    {0.0001f,        "0.0001",        nullptr, "exponent -4: the lowest plain"},
    {0.000123f,      "0.000123",      nullptr, "exponent -4 with digits"},
    {0.00001f,       "1e-05",         nullptr, "exponent -5: scientific"},
    {0.1f,           "0.1",           nullptr, "shortest, not 0.100000001"},
    {100000.0f,      "100000",        nullptr, "to_chars's own choice is 1e+05"},
    {16777216.0f,    "16777216",      nullptr, "2^24, past the integer path"},
    {16777218.0f,    "16777218",      nullptr, "above 2^24 every second integer"},
    {9999999.0f,     "9999999",       nullptr, "an integer of seven digits"},
    {-7.0f,          "-7",            nullptr, "a negative integer"},
    {1e15f,          "1000000000000000", nullptr, "exponent 15: the highest plain"},
    {1e16f,          "1e+16",         nullptr, "exponent 16: scientific"},
    {123456.78f,     "123456.78",     nullptr, "digits on both sides of the point"},
    {1e-45f,         "1e-45",         nullptr, "the least subnormal"},
    {3.4028235e38f,  "3.4028235e+38", nullptr, "the largest float"},
    {-1.17549435e-38f, "-1.1754944e-38", nullptr, "the least normal, negative"},
};
// clang-format on

TEST(FloatText, EachFormAtItsEdge) {
    for (const row& r : ROWS) {
        char b[exch::FLOAT_CAP];
        EXPECT_EQ(std::string(b, exch::float_text(r.f, b, false)), r.csv) << r.trap;
        EXPECT_EQ(std::string(b, exch::float_text(r.f, b, true)), r.json ? r.json : r.csv)
            << r.trap;
    }
}

// Every form reads back to the same bits, and no shorter digits would (checked by printf's
// rounding at one digit less), on random bit patterns.
TEST(FloatText, ReadsBackToTheSameFloatAndIsShortest) {
    std::mt19937 rng(7);
    for (int k = 0; k < 200000; ++k) {
        std::uint32_t bits = rng();
        float f;
        std::memcpy(&f, &bits, 4);
        if (f != f || f - f != 0) continue;  // NaN and the infinities have their words
        char b[exch::FLOAT_CAP];
        exch::float_text(f, b, false);
        float back = std::strtof(b, nullptr);
        ASSERT_EQ(std::memcmp(&back, &f, 4), 0) << b;
        // Its significant digits: from the first to the last that is not 0.
        std::string d;
        for (const char* p = b; *p && *p != 'e'; ++p)
            if (*p >= '0' && *p <= '9') d += *p;
        d.erase(0, d.find_first_not_of('0'));
        d.erase(d.find_last_not_of('0') + 1);
        int digits = static_cast<int>(d.size());
        if (digits > 1) {
            char shorter[64];
            std::snprintf(shorter, sizeof shorter, "%.*e", digits - 2, static_cast<double>(f));
            float s = std::strtof(shorter, nullptr);
            EXPECT_NE(std::memcmp(&s, &f, 4), 0) << b << " could be " << shorter;
        }
    }
}

// The form as to_chars's shortest scientific digits give it, said independently: the oracle for
// the quicker ways float_text takes to the same text.
std::string by_to_chars(float f) {
    char sci[64];
    char* end = std::to_chars(sci, sci + sizeof sci, f, std::chars_format::scientific).ptr;
    std::string t(sci, end);
    std::size_t e = t.find('e');
    int exp = std::atoi(t.c_str() + e + 1);
    if (exp < -4 || exp > 15) return t;
    bool neg = t[0] == '-';
    std::string digits;
    for (std::size_t k = neg; k < e; ++k)
        if (t[k] != '.') digits += t[k];
    std::string out = neg ? "-" : "";
    if (exp < 0) return out + "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
    auto whole = static_cast<std::size_t>(exp) + 1;
    if (digits.size() <= whole) return out + digits + std::string(whole - digits.size(), '0');
    return out + digits.substr(0, whole) + "." + digits.substr(whole);
}

TEST(FloatText, TheSameTextAsToCharsDigits) {
    std::mt19937 rng(11);
    std::vector<float> v;
    for (int i = -2000000; i <= 2000000; i += 7) v.push_back(static_cast<float>(i) / 100.0f);
    for (int i = 0; i < 200000; ++i) v.push_back(static_cast<float>(i) / 10000.0f);
    for (int i = 0; i < 1000000; ++i) {
        std::uint32_t b = rng();
        float f;
        std::memcpy(&f, &b, 4);
        v.push_back(f);
    }
    for (float f : v) {
        if (f != f || f - f != 0 || f == 0) continue;
        char b[exch::FLOAT_CAP];
        ASSERT_EQ(std::string(b, exch::float_text(f, b, false)), by_to_chars(f));
    }
}

}  // namespace
