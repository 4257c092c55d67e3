// The forms of values on the way out and the rules for them on the way in.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "dialogue/fields.h"
#include "dialogue/values.h"
#include "exchange/inside.h"
#include "text/cp866.h"

namespace exch {

const char* const COLUMNS[NCOLUMNS] = {
    "n",      "type",           "diameter", "v1.25", "v1.6", "v2",
    "v2.5",   "v3.2",           "v4",       "v5",    "v6",   "v8",
    "v10",    "accuracy_class", "power",    "t1",    "t2",   "overall_diameter",
    "length", "mass",           "supplier"};

// ---- messages ------------------------------------------------------------------------------
void say(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsay(fmt, ap);
    va_end(ap);
}

void vsay(const char* fmt, va_list ap) {
    va_list again;
    va_copy(again, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    std::string line = "equipdb: ";
    std::size_t at = line.size();
    line.resize(at + static_cast<std::size_t>(n > 0 ? n : 0) + 1);
    std::vsnprintf(line.data() + at, line.size() - at, fmt, again);
    va_end(again);
    line.back() = '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// ---- floats --------------------------------------------------------------------------------
namespace {

std::size_t put(char* out, const char* s) {
    std::size_t n = std::strlen(s);
    std::memcpy(out, s, n + 1);
    return n;
}

// Decimal exponents written out plainly: from 0.0001 up to the 16-digit integers.
constexpr int PLAIN_LOW = -4, PLAIN_HIGH = 15;

__extension__ typedef unsigned __int128 u128;

// The values people type, with few decimals, found at once in exact integer arithmetic; 0 for
// any other (to_chars then finds its digits, slower). f = M * 2^E with M < 2^24, E < 0: the
// fewest decimals k for which the nearest m / 10^k lies strictly within half a step of f, on
// either side, is the shortest round trip, and m its digits. A step that is narrower below f
// (M a power of two), and a tie at either rounding, are left to to_chars.
constexpr int MOST_DECIMALS = 8;

std::size_t short_decimal(float f, char* out) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    int biased = static_cast<int>(bits >> 23 & 0xFF);
    std::uint32_t mant = (bits & 0x7FFFFF) | 1u << 23;  // a normal float's 24 bits
    int shift = 150 - biased;                           // |f| = mant / 2^shift
    if (biased == 0 || shift <= 0 || shift > 60 || mant == 1u << 23) return 0;
    u128 scaled = mant;  // mant * 10^k, the decimals' numerator over 2^shift
    u128 half = 1;       // half a step of f, times 10^k, over 2^shift: 10^k / 2
    for (int k = 0; k <= MOST_DECIMALS; ++k, scaled *= 10, half *= 10) {
        u128 one = static_cast<u128>(1) << shift;
        u128 m = scaled >> shift, rest = scaled & (one - 1);
        if (rest * 2 == one) return 0;  // f * 10^k ends in exactly .5
        if (rest * 2 > one) rest = one - rest, ++m;
        // |m / 10^k - f| < half a step, both sides times 10^k * 2^shift; a tie goes to to_chars.
        if (rest * 2 == half) return 0;
        if (rest * 2 > half) continue;
        char digits[24];
        auto* end =
            std::to_chars(digits, digits + sizeof digits, static_cast<std::uint64_t>(m)).ptr;
        auto nd = static_cast<int>(end - digits);
        int exp = nd - 1 - k;  // the decimal exponent of the first digit
        if (m == 0 || exp < PLAIN_LOW || exp > PLAIN_HIGH) return 0;
        std::size_t o = 0;
        if (f < 0) out[o++] = '-';
        if (nd <= k) {  // below 1: "0." and the zeros before the digits
            out[o++] = '0';
            out[o++] = '.';
            for (int z = nd; z < k; ++z) out[o++] = '0';
            for (int d = 0; d < nd; ++d) out[o++] = digits[d];
        } else {
            for (int d = 0; d < nd; ++d) {
                if (d == nd - k) out[o++] = '.';
                out[o++] = digits[d];
            }
        }
        out[o] = '\0';
        return o;
    }
    return 0;
}

}  // namespace

std::size_t float_text(float f, char* out, bool json) {
    if (std::isnan(f)) return put(out, "nan");  // payload and sign are not kept
    if (std::isinf(f)) return put(out, f < 0 ? "-inf" : "inf");
    // A JSON "-0" is the integer 0 to a reader: "-0.0" stays a float.
    if (f == 0) return put(out, std::signbit(f) ? (json ? "-0.0" : "-0") : "0");
    if (std::size_t n = short_decimal(f, out)) return n;
    // The shortest round trip, as "[-]d[.ddd]e[+-]XX": its digits and exponent read in one pass.
    char sci[FLOAT_CAP];
    char* end = std::to_chars(sci, sci + sizeof sci, f, std::chars_format::scientific).ptr;
    *end = '\0';
    char digits[FLOAT_CAP];
    std::size_t nd = 0;
    bool neg = sci[0] == '-';
    const char* p = sci + neg;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits[nd++] = *p;
    bool neg_exp = p[1] == '-';
    int exp = 0;
    for (p += 2; p < end; ++p) exp = exp * 10 + (*p - '0');
    if (neg_exp) exp = -exp;
    if (exp < PLAIN_LOW || exp > PLAIN_HIGH) return put(out, sci);
    std::size_t o = 0;
    if (neg) out[o++] = '-';
    if (exp < 0) {
        out[o++] = '0';
        out[o++] = '.';
        for (int k = -1; k > exp; --k) out[o++] = '0';
        for (std::size_t k = 0; k < nd; ++k) out[o++] = digits[k];
    } else {
        std::size_t whole = static_cast<std::size_t>(exp) + 1;
        for (std::size_t k = 0; k < whole; ++k) out[o++] = k < nd ? digits[k] : '0';
        if (nd > whole) {
            out[o++] = '.';
            for (std::size_t k = whole; k < nd; ++k) out[o++] = digits[k];
        }
    }
    out[o] = '\0';
    return o;
}

// ---- the fields of an imported record ------------------------------------------------------
int column_of(std::string_view name) {
    static const auto names = [] {
        std::array<std::string_view, NCOLUMNS> v;
        for (int c = 0; c < NCOLUMNS; ++c) v[static_cast<std::size_t>(c)] = COLUMNS[c];
        return v;
    }();
    for (int c = 0; c < NCOLUMNS; ++c)
        if (name == names[static_cast<std::size_t>(c)]) return c;
    return -1;
}

namespace {

// The dialogue's value rule, and the three words export writes for what it cannot type.
const char* take_number(std::string_view t, float& out) {
    if (t.empty()) return "no number";
    if (t == "nan") return out = std::numeric_limits<float>::quiet_NaN(), nullptr;
    if (t == "inf") return out = std::numeric_limits<float>::infinity(), nullptr;
    if (t == "-inf") return out = -std::numeric_limits<float>::infinity(), nullptr;
    return val::parse_float(t, out) == val::OK ? nullptr : "not a number";
}

const char* const TOO_LONG = "too long";  // said with the field's limit

// UTF-8 into CP866, with the dialogue's limits and its folding of і/І; the field's bytes after
// the text stay zero.
const char* take_text(std::string_view t, char* field, int limit) {
    char cp[POST_WIDTH + 1];
    std::size_t o = 0;
    for (std::size_t i = 0; i < t.size();) {
        char32_t c = 0;
        int len = cp866::utf8_decode(t.data(), i, t.size(), c);
        if (len == 0) return "not UTF-8";
        int b = cp866::from_unicode(c);
        if (b < 0) return "a character code page 866 lacks";
        if (o > static_cast<std::size_t>(limit)) return TOO_LONG;  // no need to read on
        cp[o++] = static_cast<char>(b);
        i += static_cast<std::size_t>(len);
    }
    switch (val::check_text(std::string_view(cp, o), limit)) {
        case val::BAD_CHAR:
            return "a control character";
        case val::TOO_LONG:
            return TOO_LONG;
        default:
            std::memcpy(field, cp, o);
            return nullptr;
    }
}

}  // namespace

const char* take_field(int column, std::string_view text, sp& r) {
    static std::string why;
    const char* what = nullptr;
    int row = column - 1;             // the dialogue's rows start at the type
    if (column == 0) return nullptr;  // numbered anew on import
    if (!is_text(row)) {
        what = take_number(text, *number_of(r, row));
    } else {
        int limit = text_limit(row);
        what = take_text(text, text_of(r, row), limit);
        if (what == TOO_LONG) {
            why = std::string(COLUMNS[column]) + ": more than " + std::to_string(limit) +
                  " characters";
            return why.c_str();
        }
    }
    if (!what) return nullptr;
    why = std::string(COLUMNS[column]) + ": " + what;
    return why.c_str();
}

}  // namespace exch
