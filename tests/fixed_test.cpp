// fixed6 against the C library's "%f": the traps of rounding and range, then wide samples.
#include "dialogue/fixed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

float from_bits(std::uint32_t b) { return std::bit_cast<float>(b); }

std::string ours(float f) {
    char b[FIXED_MAX];
    return std::string(b, fixed6(f, b));
}

std::string libc(float f) {
    char b[FIXED_MAX + 1];
    int n = std::snprintf(b, sizeof b, "%f", static_cast<double>(f));
    return std::string(b, static_cast<std::size_t>(n));
}

struct trap {
    float f;
    const char* text;
};

// clang-format off
const trap TRAPS[] = {
    {0.0f, "0.000000"},
    {-0.0f, "-0.000000"},                 // the sign of zero is printed
    {1e-7f, "0.000000"},                  // 1.00000001e-7: below half a millionth
    {-1e-7f, "-0.000000"},                // a negative that rounds to zero keeps its sign
    {6e-7f, "0.000001"},                  // above half a millionth
    {5e-7f, "0.000000"},                  // the nearest float, 4.99999999e-7, is just under half
    {-5e-7f, "-0.000000"},
    {1.5e-6f, "0.000002"},                // 1.50000005e-6: just over a half, up
    {2.5e-6f, "0.000002"},                // 2.49999994e-6: just under a half, down
    {2.5e-7f, "0.000000"},
    {0.0078125f, "0.007812"},             // 1/128, an exact tie: down to the even 2
    {0.0234375f, "0.023438"},             // 3/128, an exact tie: up to the even 8
    {16383.9921875f, "16383.992188"},     // 2^14 - 1/128, a tie with a large integer part
    {9.9999995f, "9.999999"},             // the nearest float, 9.99999905, stays below ten
    {0.99999994f, "1.000000"},            // 1 - 2^-24: the decimals carry into the integer
    {1.99999988f, "2.000000"},            // 2 - 2^-23: a carry into a nonzero integer
    {999.99994f, "999.999939"},
    {0.1f, "0.100000"},                   // 0.100000001: binary noise below the sixth decimal
    {12.5f, "12.500000"},
    {-3.0f, "-3.000000"},
    {1.0f, "1.000000"},                   // the smallest exponent with no fraction bits
    {16777216.0f, "16777216.000000"},     // 2^24, the first float with a zero low bit
    {1e10f, "10000000000.000000"},
    {1099511627776.0f, "1099511627776.000000"},                // 2^40
    {18446742974197923840.0f, "18446742974197923840.000000"},  // the largest float below 2^64
    {18446744073709551616.0f, "18446744073709551616.000000"},  // 2^64, past a 64-bit word
    {1e20f, "100000002004087734272.000000"},
    {1e38f, "99999996802856924650656260769173209088.000000"},  // 38 digits, the chunk seam
    {FLT_MAX, "340282346638528859811704183484516925440.000000"},
    {-FLT_MAX, "-340282346638528859811704183484516925440.000000"},  // the longest text
    {FLT_MIN, "0.000000"},
    {-FLT_MIN, "-0.000000"},
    {from_bits(0x00000001), "0.000000"},  // the smallest subnormal
    {from_bits(0x807fffff), "-0.000000"}, // the largest negative subnormal
    {std::numeric_limits<float>::infinity(), "inf"},
    {-std::numeric_limits<float>::infinity(), "-inf"},
    {from_bits(0x7fc00000), "nan"},       // the quiet NaN
    {from_bits(0xffc00000), "-nan"},      // a NaN with the sign set
    {from_bits(0x7f800001), "nan"},       // a signalling NaN: not infinity for its exponent
    {from_bits(0x7fffffff), "nan"},       // every payload bit set
    {from_bits(0xff800001), "-nan"},
    {from_bits(0xffffffff), "-nan"},
};
// clang-format on

TEST(Fixed6, Traps) {
    for (const trap& t : TRAPS) {
        auto bits = std::bit_cast<std::uint32_t>(t.f);
        EXPECT_EQ(libc(t.f), t.text) << std::hex << bits;  // the table itself
        EXPECT_EQ(ours(t.f), t.text) << std::hex << bits;
    }
}

TEST(Fixed6, WritesNothingPastTheText) {
    for (const trap& t : TRAPS) {
        char b[FIXED_MAX];
        std::memset(b, '#', sizeof b);
        std::size_t n = fixed6(t.f, b);
        EXPECT_EQ(std::count(b + n, b + sizeof b, '#'), static_cast<long>(sizeof b - n)) << t.text;
    }
}

TEST(Fixed6, TheLongestTextLeavesOneByte) {
    std::size_t longest = 0;
    for (const trap& t : TRAPS) longest = std::max(longest, std::strlen(t.text));
    EXPECT_EQ(longest + 1, FIXED_MAX);  // -FLT_MAX
}

// ---- wide comparisons on all cores ---------------------------------------------------------
constexpr int SHOWN = 5;               // mismatches kept for the message
constexpr std::uint64_t BLOCK = 4096;  // patterns a thread takes at a time

struct outcome {
    std::uint64_t mismatches = 0;
    std::vector<std::uint32_t> first;
};

// Compares fixed6 with snprintf on pattern(i) for every i < count, on all cores.
template <class F>
outcome compare_all(std::uint64_t count, F pattern) {
    outcome o;
    std::mutex mu;
    std::atomic<std::uint64_t> next{0};
    auto work = [&] {
        for (std::uint64_t at; (at = next.fetch_add(BLOCK)) < count;) {
            for (std::uint64_t i = at; i < std::min(at + BLOCK, count); ++i) {
                float f = from_bits(pattern(i));
                if (ours(f) == libc(f)) continue;
                std::lock_guard lock(mu);
                if (o.mismatches++ < SHOWN) o.first.push_back(std::bit_cast<std::uint32_t>(f));
            }
        }
    };
    std::vector<std::thread> pool(std::max(1u, std::thread::hardware_concurrency()));
    for (auto& t : pool) t = std::thread(work);
    for (auto& t : pool) t.join();
    return o;
}

std::string describe(const outcome& o) {
    std::string s;
    char hex[16];
    for (std::uint32_t b : o.first) {
        std::snprintf(hex, sizeof hex, "%08x", b);
        s += std::string(hex) + ": " + ours(from_bits(b)) + " vs " + libc(from_bits(b)) + "\n";
    }
    return s;
}

// A stateless generator, so any thread can take any index. Example: mix(0) != mix(1).
std::uint64_t mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15u;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
    return x ^ (x >> 31);
}

constexpr int MANT_BITS = 23;
constexpr std::uint32_t MANT_MASK = (1u << MANT_BITS) - 1;
constexpr std::uint64_t EXPONENTS = 256;
constexpr std::uint64_t PER_EXPONENT = 40000;  // 256 * 40000 = 10,240,000 patterns
constexpr std::uint64_t EDGE = 64;             // the lowest and highest mantissas, each

// Pattern i: exponent i / PER_EXPONENT; its EDGE lowest and highest mantissas, then random
// ones, each with a random sign.
std::uint32_t sample(std::uint64_t i) {
    auto exp = static_cast<std::uint32_t>(i / PER_EXPONENT);
    std::uint64_t k = i % PER_EXPONENT, r = mix(i);
    std::uint64_t m = k < EDGE ? k : k < 2 * EDGE ? MANT_MASK - (k - EDGE) : r & MANT_MASK;
    auto sign = static_cast<std::uint32_t>(r >> 63) << 31;
    return sign | exp << MANT_BITS | static_cast<std::uint32_t>(m);
}

TEST(Fixed6, SampledEveryExponent) {
    outcome o = compare_all(EXPONENTS * PER_EXPONENT, sample);
    EXPECT_EQ(o.mismatches, 0u) << describe(o);
}

// Every float that lies exactly halfway between two printed values: j / 128 for odd j below
// 2^24 (the decimals end in a 5 at the seventh place, and nothing below it).
constexpr std::uint64_t TIES = std::uint64_t{1} << MANT_BITS;
constexpr float TIE_UNIT = 1.0f / 128;

std::uint32_t tie(std::uint64_t i) {
    float f = static_cast<float>(2 * i + 1) * TIE_UNIT;
    return std::bit_cast<std::uint32_t>(mix(i) >> 63 ? -f : f);
}

TEST(Fixed6, EveryExactTie) {
    outcome o = compare_all(TIES, tie);
    EXPECT_EQ(o.mismatches, 0u) << describe(o);
}

}  // namespace
