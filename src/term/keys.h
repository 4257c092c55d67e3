// Keys: turns the bytes a keyboard sends into the program's key codes.
//
// Enter (CR or LF) is 13 and Esc is 27. A special key is two codes, 0 and then its PC scan
// code (up 72, down 80, left 75, right 77, Home 71, End 79, PgUp 73, PgDn 81, Ins 82, Del 83,
// F1-F10 59-68, F11 133, F12 134); a sequence we do not know is 0 and 0, never a bare 27, and
// one that runs past 32 parameter bytes is cut off there as such an unknown key. A terminal's
// answer to a query is no key at all: it is taken whole and gives no code. Any other key is its
// CP866 code.
#pragma once

#include <cstddef>

namespace keys {

inline constexpr int ENTER = 13;
inline constexpr int ESC = 27;
inline constexpr int UP = 72;
inline constexpr int DOWN = 80;

struct decoded {
    std::size_t used;  // bytes taken; 0 when the bytes so far are the start of a longer key
    int n;             // 1 or 2 codes; 0 for a terminal's reply, taken and giving none
    int code[2];
};

// What the bytes at the front of b[0..len) are, as a terminal's answer. An answer is a CSI of a
// form no key has (a private marker < = > ?, or a final byte c n R S t y), or an OSC, DCS, APC,
// PM or SOS string up to its terminator (ESC \, or BEL after an OSC), or up to a line break,
// which no answer holds and which stays. `final` as for decode():
// a string or a marked CSI still open is then whole, and dropped. A string longer than 4096
// bytes is cut there, and what follows is read as keys again.
struct answer_at {
    enum kind { NO, MORE, WHOLE } is;
    std::size_t used;  // WHOLE: the answer's bytes
};
answer_at answer(const unsigned char* b, std::size_t len, bool final);

// Whether a whole answer (b[0..n), as answer() took it) is the primary device attributes,
// ESC [ ? ... c: the answer every terminal gives last to a batch of queries. Like answer(), it
// only reads the bytes: a signal handler may call both.
bool device_attributes(const unsigned char* b, std::size_t n);

// Decodes the key at the front of b[0..len). `final` says no more bytes are coming soon (end
// of input, or the pause after a lone ESC), so whatever has begun is complete. `utf8` says
// the bytes of a non-ASCII character come as UTF-8 rather than one CP866 byte.
decoded decode(const unsigned char* b, std::size_t len, bool final, bool utf8);

}  // namespace keys
