// A float as "%f" prints it (promoted to double, six decimals), exactly and without printf.
#pragma once

#include <cstddef>

// The longest text plus one: "-340282346638528859811704183484516925440.000000" (-FLT_MAX) is
// 47 bytes, a sign, 39 integer digits, the point and six decimals.
inline constexpr std::size_t FIXED_MAX = 48;

// Writes the bytes snprintf("%f", double(f)) writes in the "C" locale, without a NUL, into
// out[0 .. FIXED_MAX - 1]; returns their count. Example: 0.1f -> "0.100000" (8),
// -1e-7f -> "-0.000000", 0.0078125f -> "0.007812" (a tie goes to the even digit).
std::size_t fixed6(float f, char* out);
