// Code page 866: the byte encoding of every text the program holds, shows or stores.
//
// Texts are written in the source as readable UTF-8 literals and turned into CP866 bytes at
// compile time: "введiть тип "_866 is a `const char*` to the CP866 bytes, NUL-ended. A literal
// holding a character CP866 lacks does not compile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace cp866 {

// Unicode code point of each upper byte 0x80..0xFF.
// clang-format off
inline constexpr std::array<char32_t, 128> upper = {
    // 0x80..0x9F: А..Я
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    // 0xA0..0xAF: а..п
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    // 0xB0..0xDF: shades and box drawing
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0..0xEF: р..я
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    // 0xF0..0xFF: Ё ё Є є Ї ї Ў ў ° ∙ · √ № ¤ ■ nbsp
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};
// clang-format on

// The CP866 byte of a code point, or -1 when CP866 has none. The Ukrainian і/І, which CP866
// lacks, are taken as the Latin i/I: that is how every text of the program writes them.
constexpr int from_unicode(char32_t c) {
    if (c < 0x80) return static_cast<int>(c);
    if (c == 0x0456) return 'i';
    if (c == 0x0406) return 'I';
    for (std::size_t k = 0; k < upper.size(); ++k)
        if (upper[k] == c) return static_cast<int>(0x80 + k);
    return -1;
}

constexpr char32_t to_unicode(std::uint8_t b) { return b < 0x80 ? b : upper[b - 0x80]; }

// Decodes one UTF-8 sequence at s[i..n); returns its length, or 0 when it is not valid UTF-8:
// malformed, cut short, overlong ("C0 AF" is no "/"), a surrogate, or beyond U+10FFFF.
constexpr int utf8_decode(const char* s, std::size_t i, std::size_t n, char32_t& out) {
    auto u = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = u(i);
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > n) return 0;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) {
        if ((u(i + k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (u(i + k) & 0x3F);
    }
    constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};  // the shortest form's lower end
    if (c < least[len] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 0;
    out = c;
    return len;
}

// Compile-time conversion of a UTF-8 literal.
template <std::size_t N>
struct literal {
    char bytes[N]{};
    consteval literal(const char (&s)[N]) {
        std::size_t o = 0;
        for (std::size_t i = 0; i + 1 < N;) {
            char32_t c = 0;
            int len = utf8_decode(s, i, N - 1, c);
            int b = len ? from_unicode(c) : -1;
            if (b < 0) throw "text holds a character that code page 866 lacks";
            bytes[o++] = static_cast<char>(b);
            i += static_cast<std::size_t>(len);
        }
    }
};

template <literal S>
inline constexpr auto text_of = S;

}  // namespace cp866

// "текст"_866: the CP866 bytes of a UTF-8 literal, NUL-ended, with static storage.
template <cp866::literal S>
constexpr const char* operator""_866() {
    return cp866::text_of<S>.bytes;
}
