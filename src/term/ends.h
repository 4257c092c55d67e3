// Ends: what the bytes written to the terminal have left open there, and the bytes that end it.
//
// An image goes out as one long control string (sixel's DCS, kitty's APC) or as a kitty transfer
// in many chunks. Cut off in the middle by a signal or a failed write, it would make the terminal
// take everything after it, the shell's prompt included, as more image data. The console feeds
// every byte that reached the terminal through here, and on any way out writes closing() first.
#pragma once

#include <cstddef>

namespace ends {

// Bytes that reached the terminal, in order. Not to be called from a signal handler while
// another call may be running.
void wrote(const char* p, std::size_t n);

// The bytes that end what is open; n = 0 when nothing is. For a cut string: the rest of a base64
// quad if it was cut inside kitty's payload, then ST; then, for an unfinished chunked transfer,
// its final chunk "ESC _ G m=0 ; ESC \" and the deletion of its image. Async-signal-safe: it
// only reads state and copies bytes made beforehand. Once these are written the terminal has
// nothing open, while what the program still sends belongs to what was cut: see cut_rest().
const char* closing(std::size_t& n);

// After closing() was written and the program goes on (a stop): how many of the next bytes to
// drop, because they continue the string or transfer that was ended early; they are consumed.
// 0 once the program's own bytes have ended it too.
std::size_t cut_rest(const char* p, std::size_t n);

// Nothing open: for tests.
void reset();

}  // namespace ends
