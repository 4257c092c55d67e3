// Conversion between CP866 and the locale's encoding, and the choice of that encoding.
#include "text/text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "text/cp866.h"

namespace text {
namespace {

// The text room's state: which encoding the console speaks.
struct room_state {
    bool utf8 = false;
};
room_state room;  // written by init_locale and set_utf8

constexpr int encode(char32_t c, char* o) {
    if (c < 0x80) {
        o[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        o[0] = static_cast<char>(0xC0 | (c >> 6));
        o[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    o[0] = static_cast<char>(0xE0 | (c >> 12));
    o[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    o[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
}

// The UTF-8 form of every CP866 byte, made once at compile time: its bytes in the low three
// bytes of a word, their count in the top one, so a byte converts with one load and one store.
constexpr std::array<std::uint32_t, 256> make_table() {
    std::array<std::uint32_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        char o[UTF8_MAX] = {};
        int n = encode(cp866::to_unicode(static_cast<std::uint8_t>(b)), o);
        std::uint32_t v = static_cast<std::uint32_t>(n) << 24;
        for (int k = 0; k < n; ++k)
            v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(o[k])) << (8 * k);
        t[static_cast<std::size_t>(b)] = v;
    }
    return t;
}
constexpr std::array<std::uint32_t, 256> UTF8 = make_table();
static_assert(std::endian::native == std::endian::little, "a word's low byte is stored first");

// The locale that names the character type, by the usual precedence: LC_ALL, then LC_CTYPE,
// then LANG, each only when set and not empty.
const char* ctype_locale() {
    for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* s = std::getenv(v);
        if (s && *s) return s;
    }
    return "";
}

bool names_utf8(const char* locale) {
    const char* dot = std::strchr(locale, '.');
    if (!dot) return false;
    std::string_view cs(dot + 1, std::strcspn(dot + 1, "@"));
    auto same = [](std::string_view a, const char* b) {
        return a.size() == std::strlen(b) &&
               std::equal(a.begin(), a.end(), b, [](char x, char y) { return (x | 0x20) == y; });
    };
    return same(cs, "utf-8") || same(cs, "utf8");
}

}  // namespace

void init_locale() {
    // Only the character type comes from the environment, and only whether it is UTF-8: the
    // program reads it from the locale's name rather than loading the locale's tables, and
    // numbers are read and printed with a decimal point whatever the user's locale says.
    room.utf8 = names_utf8(ctype_locale());
}

bool utf8() { return room.utf8; }
void set_utf8(bool on) { room.utf8 = on; }

std::size_t to_locale(const char* cp, std::size_t n, char* out, std::size_t cap) {
    if (room.utf8) return to_utf8(cp, n, out, cap);
    if (cap == 0) return 0;
    std::size_t o = n < cap - 1 ? n : cap - 1;
    std::memcpy(out, cp, o);
    out[o] = '\0';
    return o;
}

std::size_t to_utf8(const char* cp, std::size_t n, char* out, std::size_t cap) {
    if (cap == 0) return 0;
    std::size_t o = 0, i = 0;
    // While four bytes surely fit (a form, and room for the NUL), a byte is one load and one
    // store of a whole word: the bytes past its form are overwritten by the next.
    for (; i < n && o + 4 <= cap; ++i) {
        std::uint32_t v = UTF8[static_cast<unsigned char>(cp[i])];
        std::memcpy(out + o, &v, 4);
        o += v >> 24;
    }
    for (; i < n; ++i) {
        std::uint32_t v = UTF8[static_cast<unsigned char>(cp[i])];
        if (o + (v >> 24) + 1 > cap) break;
        std::memcpy(out + o, &v, v >> 24);
        o += v >> 24;
    }
    out[o] = '\0';
    return o;
}

std::size_t from_locale(const char* in, std::size_t n, char* out, std::size_t cap) {
    return from_locale(in, n, out, cap, room.utf8);
}

std::size_t from_locale(const char* in, std::size_t n, char* out, std::size_t cap, bool utf8_in) {
    if (cap == 0) return 0;
    std::size_t o = 0;
    if (!utf8_in) {
        o = std::min(n, cap - 1);
        std::memcpy(out, in, o);
        out[o] = '\0';
        return o;
    }
    for (std::size_t i = 0; i < n && o + 1 < cap;) {
        if (static_cast<unsigned char>(in[i]) < 0x80) {  // most of what is typed: one byte each
            out[o++] = in[i++];
            continue;
        }
        char32_t c = 0;
        int len = cp866::utf8_decode(in, i, n, c);
        int b = len ? cp866::from_unicode(c) : -1;
        out[o++] = b < 0 ? UNMAPPABLE : static_cast<char>(b);
        i += len ? static_cast<std::size_t>(len) : 1;
    }
    out[o] = '\0';
    return o;
}

}  // namespace text
