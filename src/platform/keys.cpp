// The key decoder: keyboard bytes (plain, UTF-8, escape sequences) into the program's key codes.
#include "platform/keys.h"

#include "platform/cp866.h"

namespace keys {
namespace {

constexpr unsigned char ESC_BYTE = 0x1B;

decoded one(std::size_t used, int c) { return {used, 1, {c, 0}}; }
decoded two(std::size_t used, int c) { return {used, 2, {0, c}}; }
decoded more() { return {0, 0, {0, 0}}; }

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
        if (c >= '0' && c <= '9') {
            if (in_first) first = (first < 0 ? 0 : first) * 10 + (c - '0');
            if (first > 1000) first = 1000;
        } else if (c >= 0x3A && c <= 0x3F) {
            in_first = false;  // ';' and the like end the first parameter
        } else if (c >= 0x20 && c <= 0x2F) {
            in_first = false;  // intermediate bytes
        } else if (c >= 0x40 && c <= 0x7E) {
            int code = c == '~' ? by_number(first) : by_letter(c);
            return two(i + 1, code);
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
        if ((c >= '0' && c <= '9') || c == ';') continue;
        if (c >= 0x40 && c <= 0x7E) return two(i + 1, by_letter(c));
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

decoded decode(const unsigned char* b, std::size_t len, bool final, bool utf8) {
    if (len == 0) return more();
    unsigned char c = b[0];
    if (c == '\r' || c == '\n') return one(1, ENTER);
    if (c == ESC_BYTE) {
        if (len == 1) return final ? one(1, ESC) : more();
        if (b[1] == '[') return csi(b, len, final);
        if (b[1] == 'O') return ss3(b, len, final);
        return one(1, ESC);  // ESC ESC, or ESC and a plain key: this ESC stands alone
    }
    if (c >= 0x80 && utf8) return utf8_char(b, len, final);
    return one(1, c);
}

}  // namespace keys
