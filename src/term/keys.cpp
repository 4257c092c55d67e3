// The key decoder: keyboard bytes (plain, UTF-8, escape sequences) into the program's key codes.
#include "term/keys.h"

#include "text/cp866.h"

namespace keys {
namespace {

constexpr unsigned char ESC_BYTE = 0x1B;

decoded one(std::size_t used, int c) { return {used, 1, {c, 0}}; }
decoded two(std::size_t used, int c) { return {used, 2, {0, c}}; }
decoded none(std::size_t used) { return {used, 0, {0, 0}}; }  // taken, but no key
decoded more() { return {0, 0, {0, 0}}; }

// A sequence that runs on longer than this is no key: it is cut off there and taken as an
// unknown key, and what follows is read as keys again.
constexpr std::size_t MAX_PARAMS = 32;
// A terminal's string answer is swallowed up to its terminator, or this many bytes.
constexpr std::size_t MAX_STRING = 4096;

bool is_param(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool is_intermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool is_final(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

// clang-format off
// The scan code of a sequence's final letter (CSI or SS3), 0 when it names no key we know.
int by_letter(unsigned char f) {
    switch (f) {
        case 'A': return 72;  // up
        case 'B': return 80;  // down
        case 'C': return 77;  // right
        case 'D': return 75;  // left
        case 'H': return 71;  // Home
        case 'F': return 79;  // End
        case 'P': return 59;  // F1..F4
        case 'Q': return 60;
        case 'R': return 61;
        case 'S': return 62;
        default: return 0;
    }
}

// The scan code of "ESC [ <n> ~".
int by_number(int n) {
    switch (n) {
        case 1: case 7: return 71;  // Home
        case 2: return 82;          // Ins
        case 3: return 83;          // Del
        case 4: case 8: return 79;  // End
        case 5: return 73;          // PgUp
        case 6: return 81;          // PgDn
        case 11: case 12: case 13: case 14: case 15: return 59 + (n - 11);  // F1..F5
        case 17: case 18: case 19: case 20: case 21: return 64 + (n - 17);  // F6..F10
        case 23: return 133;        // F11
        case 24: return 134;        // F12
        default: return 0;
    }
}
// clang-format on

bool is_marker(unsigned char c) { return c >= '<' && c <= '?'; }  // < = > ?
// The final bytes of answers: device attributes, status and cursor reports, graphics limits,
// window sizes, mode reports. No key ends in one of them.
bool answer_final(unsigned char f) {
    return f == 'c' || f == 'n' || f == 'R' || f == 'S' || f == 't' || f == 'y';
}
// OSC, DCS, APC, PM, SOS: ESC and this byte open a string that runs to its terminator.
bool string_opener(unsigned char c) {
    return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X';
}
// A marked answer may list many parameters (a device's attributes), unlike any key.
constexpr std::size_t MAX_ANSWER_CSI = 256;
constexpr unsigned char BEL = 0x07;

answer_at no() { return {answer_at::NO, 0}; }
answer_at whole(std::size_t used) { return {answer_at::WHOLE, used}; }
answer_at pending() { return {answer_at::MORE, 0}; }

answer_at csi_answer(const unsigned char* b, std::size_t len, bool final) {
    const bool marked = is_marker(b[2]);
    for (std::size_t i = 2; i < len; ++i) {
        unsigned char c = b[i];
        if (is_final(c)) return marked || answer_final(c) ? whole(i + 1) : no();
        // Cut short by a byte no sequence holds, or too long: a key's is an unknown key, an
        // answer's is dropped.
        if (!is_param(c) && !is_intermediate(c)) return marked ? whole(i) : no();
        if (marked ? i + 1 == MAX_ANSWER_CSI : i - 2 == MAX_PARAMS) return marked ? whole(i) : no();
    }
    return !final ? pending() : marked ? whole(len) : no();
}

answer_at string_answer(const unsigned char* b, std::size_t len, bool final) {
    for (std::size_t i = 2; i < len; ++i) {
        // No answer holds a line break: one ends the string there, and stays, so that a string
        // never runs across a line the user typed.
        if (b[i] == '\r' || b[i] == '\n') return whole(i);
        // The cut comes first, so that where a string ends never hangs on a byte past the cut.
        if (i + 1 == MAX_STRING) return whole(i + 1);
        if (b[i] == BEL && b[1] == ']') return whole(i + 1);
        if (b[i] == ESC_BYTE && i + 1 < len && b[i + 1] == '\\') return whole(i + 2);
    }
    return final ? whole(len) : pending();
}

// ESC [ params intermediates final. Modifiers (";5" and the like) are ignored.
decoded csi(const unsigned char* b, std::size_t len, bool final) {
    std::size_t i = 2;
    if (i < len && b[i] == '[') {  // the Linux console's F1..F5: ESC [ [ A..E
        if (i + 1 >= len) return final ? two(len, 0) : more();
        unsigned char f = b[i + 1];
        return two(i + 2, f >= 'A' && f <= 'E' ? 59 + (f - 'A') : 0);
    }
    int first = -1;
    bool in_first = true;
    for (; i < len; ++i) {
        unsigned char c = b[i];
        if (!is_final(c) && i - 2 == MAX_PARAMS) return two(i, 0);
        if (c >= '0' && c <= '9') {
            if (in_first) first = (first < 0 ? 0 : first) * 10 + (c - '0');
            if (first > 1000) first = 1000;
        } else if (is_param(c) || is_intermediate(c)) {
            in_first = false;  // ';' and intermediates end the first parameter
        } else if (is_final(c)) {
            return two(i + 1, c == '~' ? by_number(first) : by_letter(c));
        } else {
            return two(i, 0);  // a byte no sequence holds: what came before was cut short
        }
    }
    return final ? two(len, 0) : more();
}

// ESC O [modifier digits] letter.
decoded ss3(const unsigned char* b, std::size_t len, bool final) {
    for (std::size_t i = 2; i < len; ++i) {
        unsigned char c = b[i];
        if (!is_final(c) && i - 2 == MAX_PARAMS) return two(i, 0);
        if ((c >= '0' && c <= '9') || c == ';') continue;
        if (is_final(c)) return two(i + 1, by_letter(c));
        return two(i, 0);
    }
    return final ? two(len, 0) : more();
}

decoded utf8_char(const unsigned char* b, std::size_t len, bool final) {
    char32_t c = 0;
    int n = cp866::utf8_decode(reinterpret_cast<const char*>(b), 0, len, c);
    if (n == 0) {
        // Cut short (more may come) or malformed.
        int want = (b[0] >> 5) == 6 ? 2 : (b[0] >> 4) == 14 ? 3 : (b[0] >> 3) == 30 ? 4 : 0;
        bool prefix_ok = want > 0 && len < static_cast<std::size_t>(want);
        for (std::size_t k = 1; prefix_ok && k < len; ++k) prefix_ok = (b[k] & 0xC0) == 0x80;
        if (prefix_ok && !final) return more();
        return one(1, '?');
    }
    int k = cp866::from_unicode(c);
    return one(static_cast<std::size_t>(n), k < 0 ? '?' : k);
}

}  // namespace

answer_at answer(const unsigned char* b, std::size_t len, bool final) {
    if (len == 0 || b[0] != ESC_BYTE) return no();
    if (len < 3) {
        bool open = len == 1 || b[1] == '[' || string_opener(b[1]);
        if (!final && open) return pending();
        if (len == 1 || b[1] == '[') return no();
    }
    if (b[1] == '[') return csi_answer(b, len, final);
    if (string_opener(b[1])) return string_answer(b, len, final);
    return no();
}

bool device_attributes(const unsigned char* b, std::size_t n) {
    return n > 3 && b[0] == ESC_BYTE && b[1] == '[' && b[2] == '?' && b[n - 1] == 'c';
}

decoded decode(const unsigned char* b, std::size_t len, bool final, bool utf8) {
    if (len == 0) return more();
    unsigned char c = b[0];
    if (c == '\r' || c == '\n') return one(1, ENTER);
    if (c == ESC_BYTE) {
        answer_at a = answer(b, len, final);
        if (a.is == answer_at::WHOLE) return none(a.used);
        if (a.is == answer_at::MORE) return more();
        if (len == 1) return one(1, ESC);
        if (b[1] == '[') return csi(b, len, final);
        if (b[1] == 'O') return ss3(b, len, final);
        return one(1, ESC);  // ESC ESC, or ESC and a plain key: this ESC stands alone
    }
    if (c >= 0x80 && utf8) return utf8_char(b, len, final);
    return one(1, c);
}

}  // namespace keys
