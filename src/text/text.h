// Text at the console boundary: CP866 inside the program, the locale's encoding outside.
//
// In a UTF-8 locale texts go out as UTF-8 and come in from UTF-8; in any other locale the
// CP866 bytes go out and come in as they stand (so LC_ALL=C shows the exact bytes).
#pragma once

#include <cstddef>

namespace text {

// The most bytes one CP866 byte takes in UTF-8: every character it holds lies below U+10000.
inline constexpr std::size_t UTF8_MAX = 3;

// Stands for a typed character CP866 cannot hold; a control byte, so the value rule refuses it.
inline constexpr char UNMAPPABLE = 0x1A;

// Reads LC_CTYPE from the environment and decides the console's encoding.
void init_locale();
bool utf8();
void set_utf8(bool on);  // for tests

// CP866 bytes -> locale bytes. Returns the length written (always NUL-ended, cut at cap - 1).
std::size_t to_locale(const char* cp, std::size_t n, char* out, std::size_t cap);
// CP866 bytes -> UTF-8 whatever the locale, likewise.
std::size_t to_utf8(const char* cp, std::size_t n, char* out, std::size_t cap);
// Locale bytes -> CP866, one byte per character; a character CP866 lacks, or a malformed
// sequence, becomes UNMAPPABLE. Returns the length written (NUL-ended, cut at cap - 1).
std::size_t from_locale(const char* in, std::size_t n, char* out, std::size_t cap);
// The same, for input whose encoding is given rather than the console's.
std::size_t from_locale(const char* in, std::size_t n, char* out, std::size_t cap, bool utf8_in);

}  // namespace text
