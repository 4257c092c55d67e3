// "%f" for a float by exact integer arithmetic: the float is m * 2^e with a 24-bit m.
#include "dialogue/fixed.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

__extension__ typedef unsigned __int128 u128;

constexpr int SIGN_BIT = 31;
constexpr int MANT_BITS = 23;  // stored mantissa bits
constexpr std::uint32_t MANT_MASK = (1u << MANT_BITS) - 1;
constexpr std::uint32_t HIDDEN = 1u << MANT_BITS;  // the implicit leading one of normal floats
constexpr std::uint32_t EXP_MAX = 0xff;            // infinity and NaN
constexpr int BIAS = 127 + MANT_BITS;              // e = stored exponent - BIAS
constexpr int SUBNORMAL_E = 1 - BIAS;              // subnormals share the smallest exponent
constexpr std::uint64_t MICRO = 1000000;           // six decimals
constexpr int DECIMALS = 6;
// m * 10^6 < 2^24 * 2^20 = 2^44, so from 2^45 on the quotient is below one half: zero.
constexpr int ZERO_SHIFT = 45;
// m * 2^e fits 64 bits up to e = 40; beyond, it needs up to 128 (FLT_MAX < 2^128).
constexpr int WIDE_E = 64 - (MANT_BITS + 1);
constexpr std::uint64_t CHUNK = 10000000000000000000u;  // 10^19, the most a 64-bit word holds
constexpr int CHUNK_DIGITS = 19;

// clang-format off
constexpr char PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
// clang-format on

// Writes v as exactly n digits, zeros in front. Example: (42, 6) -> "000042".
void put_padded(std::uint64_t v, int n, char* out) {
    for (; n >= 2; n -= 2, v /= 100) std::memcpy(out + n - 2, PAIRS + 2 * (v % 100), 2);
    if (n == 1) out[0] = static_cast<char>('0' + v % 10);
}

// The number of decimal digits of v, at least one. Example: 0 -> 1, 1000 -> 4.
int digits(std::uint64_t v) {
    int n = 1;
    for (; v >= 10; v /= 10) ++n;
    return n;
}

// Writes v in decimal; returns the length. Example: 1205 -> "1205" (4).
std::size_t put_u64(std::uint64_t v, char* out) {
    int n = digits(v);
    put_padded(v, n, out);
    return static_cast<std::size_t>(n);
}

// Writes v in decimal, 19 digits at a time; returns the length. Example: 2^64 -> 20 digits.
std::size_t put_u128(u128 v, char* out) {
    if (v <= UINT64_MAX) return put_u64(static_cast<std::uint64_t>(v), out);
    std::size_t n = put_u128(v / CHUNK, out);
    put_padded(static_cast<std::uint64_t>(v % CHUNK), CHUNK_DIGITS, out + n);
    return n + CHUNK_DIGITS;
}

// m * 10^6 / 2^k rounded half to even, 0 < k. Example: (1, 21) -> 0 (0.4768...).
std::uint64_t micros(std::uint32_t m, int k) {
    if (k >= ZERO_SHIFT) return 0;
    std::uint64_t t = m * MICRO;
    std::uint64_t q = t >> k, rest = t & ((std::uint64_t{1} << k) - 1);
    std::uint64_t half = std::uint64_t{1} << (k - 1);
    return q + (rest > half || (rest == half && (q & 1)));
}

// Writes n millionths with six decimals; returns the length. Example: 12500000 -> "12.500000".
std::size_t put_micros(std::uint64_t n, char* out) {
    std::size_t len = put_u64(n / MICRO, out);
    out[len] = '.';
    put_padded(n % MICRO, DECIMALS, out + len + 1);
    return len + 1 + DECIMALS;
}

// Writes the integer m * 2^e, e >= 0, with six zero decimals; returns the length.
std::size_t put_integer(std::uint32_t m, int e, char* out) {
    std::size_t len =
        e <= WIDE_E ? put_u64(std::uint64_t{m} << e, out) : put_u128(u128{m} << e, out);
    std::memcpy(out + len, ".000000", 1 + DECIMALS);
    return len + 1 + DECIMALS;
}

// Writes text of length n; returns n. Example: ("nan", 3).
std::size_t put_word(const char* text, std::size_t n, char* out) {
    std::memcpy(out, text, n);
    return n;
}

// Writes the text of |f| for f's bits; returns the length. Example: 0x3f800000 -> "1.000000".
std::size_t magnitude(std::uint32_t bits, char* out) {
    std::uint32_t exp = (bits >> MANT_BITS) & EXP_MAX, m = bits & MANT_MASK;
    if (exp == EXP_MAX) return m ? put_word("nan", 3, out) : put_word("inf", 3, out);
    int e = exp ? static_cast<int>(exp) - BIAS : SUBNORMAL_E;
    if (exp) m |= HIDDEN;
    return e >= 0 ? put_integer(m, e, out) : put_micros(micros(m, -e), out);
}

// The stored exponents of the values a catalogue holds, 2^-21 <= |f| < 2^13: their millionths
// are below 8192 * 10^6 (m * 10^6 / 2^k for 10 < k < 45), the whole part has at most four
// digits, and both parts are written without a loop.
constexpr std::uint32_t SMALL_LOW = 127 - 21, SMALL_HIGH = 127 + 13;

// Writes a whole part below 10000 with no loop; returns its length. Example: 205 -> "205".
[[gnu::always_inline]] inline std::size_t put_whole(std::uint32_t whole, char* out) {
    if (whole < 10) {
        out[0] = static_cast<char>('0' + whole);
        return 1;
    }
    if (whole < 100) {
        std::memcpy(out, PAIRS + 2 * whole, 2);
        return 2;
    }
    std::size_t len = 0;
    if (whole < 1000) {
        out[len++] = static_cast<char>('0' + whole / 100);
    } else {
        std::memcpy(out, PAIRS + 2 * (whole / 100), 2);
        len = 2;
    }
    std::memcpy(out + len, PAIRS + 2 * (whole % 100), 2);
    return len + 2;
}

// Writes |f| for a normal float of stored exponent exp (SMALL_LOW .. SMALL_HIGH - 1) and stored
// mantissa bits m; returns the length. Example: (127, 0) -> "1.000000".
std::size_t small_magnitude(std::uint32_t exp, std::uint32_t m, char* out) {
    const std::uint64_t n = micros(m | HIDDEN, BIAS - static_cast<int>(exp));
    const auto whole = static_cast<std::uint32_t>(n / MICRO);
    const auto frac = static_cast<std::uint32_t>(n - std::uint64_t{whole} * MICRO);
    std::size_t len = put_whole(whole, out);
    char* d = out + len;
    if (frac == 0) {
        std::memcpy(d, ".000000", 1 + DECIMALS);
    } else {
        d[0] = '.';
        const std::uint32_t high = frac / 10000, low = frac % 10000;
        std::memcpy(d + 1, PAIRS + 2 * high, 2);
        std::memcpy(d + 3, PAIRS + 2 * (low / 100), 2);
        std::memcpy(d + 5, PAIRS + 2 * (low % 100), 2);
    }
    return len + 1 + DECIMALS;
}

// Every float but the whole numbers fixed6 writes itself: out[0] is '-' already.
[[gnu::noinline]] std::size_t fixed6_rest(std::uint32_t bits, char* out) {
    std::size_t sign = bits >> SIGN_BIT;
    std::uint32_t exp = (bits >> MANT_BITS) & EXP_MAX;
    if (exp >= SMALL_LOW && exp < SMALL_HIGH)
        return sign + small_magnitude(exp, bits & MANT_MASK, out + sign);
    return sign + magnitude(bits, out + sign);
}

}  // namespace

std::size_t fixed6(float f, char* out) {
    auto bits = std::bit_cast<std::uint32_t>(f);
    std::size_t sign = bits >> SIGN_BIT;
    out[0] = '-';  // kept only when the sign is set: the magnitude starts after it
    // A whole number from 1 to 8191, as most values are: its digits and six zeros, in a frame
    // of its own with nothing of the other ways' cost.
    std::uint32_t exp = (bits >> MANT_BITS) & EXP_MAX, m = bits & MANT_MASK;
    if (exp >= 127 && exp < SMALL_HIGH) {
        const int point = BIAS - static_cast<int>(exp);  // 10 < point <= 23
        if ((m & ((1u << point) - 1)) == 0) {
            char* o = out + sign;
            std::size_t len = put_whole((m | HIDDEN) >> point, o);
            std::memcpy(o + len, ".000000", 1 + DECIMALS);
            return sign + len + 1 + DECIMALS;
        }
    }
    return fixed6_rest(bits, out);
}
