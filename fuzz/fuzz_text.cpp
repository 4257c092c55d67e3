// Fuzzes the console's text conversion, CP866 <-> the locale's bytes, with UTF-8 on and off.
//
// The first byte sets the output capacities; the rest is converted both ways, once as CP866
// and once as what a keyboard may send. Every output buffer is exactly as long as its cap, so
// a write past the cap lands outside it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common.h"
#include "text/cp866.h"
#include "text/text.h"

namespace {

// The longest UTF-8 sequence: a strict decoder looks no further ahead.
constexpr std::size_t UTF8_LONGEST = 4;

// One conversion into a buffer of exactly `cap` bytes; its result, checked against the cap.
template <class F>
std::string into(std::size_t cap, F convert) {
    auto out = std::make_unique<char[]>(cap);
    std::size_t n = convert(out.get(), cap);
    if (cap == 0) {
        expect(n == 0, "nothing is written without room");
        return {};
    }
    expect(n + 1 <= cap, "the output and its NUL fit the cap");
    expect(out[n] == '\0', "the output is NUL-ended");
    return std::string(out.get(), n);
}

std::string to_locale(std::string_view cp, std::size_t cap) {
    return into(
        cap, [&](char* o, std::size_t c) { return text::to_locale(cp.data(), cp.size(), o, c); });
}

std::string from_locale(std::string_view in, std::size_t cap, bool utf8) {
    return into(cap, [&](char* o, std::size_t c) {
        return text::from_locale(in.data(), in.size(), o, c, utf8);
    });
}

// The code point of a strictly valid UTF-8 sequence at s[i..), decoded by its definition: the
// lead byte's length, continuation bytes, the shortest form, no surrogate, at most U+10FFFF.
std::size_t valid_utf8(std::string_view s, std::size_t i, char32_t& c) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return c = b, 1;
    std::size_t len = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (b >= 0xF8 || len == 0 || i + len > s.size()) return 0;
    c = b & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        auto x = static_cast<unsigned char>(s[i + k]);
        if (x < 0x80 || x > 0xBF) return 0;
        c = c << 6 | (x & 0x3F);
    }
    constexpr char32_t shortest[UTF8_LONGEST + 1] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < shortest[len] || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) return 0;
    return len;
}

// The CP866 byte of a code point from the code page's own table, with the Ukrainian i as the
// Latin one; UNMAPPABLE when the page lacks it.
char cp866_of(char32_t c) {
    if (c == U'і') return 'i';
    if (c == U'І') return 'I';
    for (int b = 0; b < 256; ++b)
        if (cp866::to_unicode(static_cast<std::uint8_t>(b)) == c) return static_cast<char>(b);
    return text::UNMAPPABLE;
}

// What a keyboard's UTF-8 should come in as: a character per valid sequence, UNMAPPABLE for
// each byte that starts none.
std::string reference_from_utf8(std::string_view in) {
    std::string out;
    for (std::size_t i = 0; i < in.size();) {
        char32_t c = 0;
        std::size_t len = valid_utf8(in, i, c);
        out += len ? cp866_of(c) : text::UNMAPPABLE;
        i += len ? len : 1;
    }
    return out;
}

// The first `cap - 1` bytes of a conversion's whole output, as a cut one must give.
std::string first_of(const std::string& whole, std::size_t cap) {
    return cap == 0 ? std::string() : whole.substr(0, cap - 1);
}

// A byte of CP866 is a character: to_locale cuts before the first one that would not fit.
void check_cut(std::string_view cp, const std::string& whole, std::size_t cap, bool utf8) {
    std::string cut = to_locale(cp, cap);
    std::string back = from_locale(cut, cp.size() + 1, utf8);
    expect(cp.substr(0, back.size()) == back, "a cut output is the start of the text");
    expect(to_locale(back, whole.size() + 1) == cut, "a cut output holds whole characters");
    if (back.size() == cp.size()) return;
    std::size_t next = to_locale(cp.substr(back.size(), 1), text::UTF8_MAX + 1).size();
    expect(cut.size() + next + 1 > cap, "a cut output stops only where a character lacks room");
}

void cp866_round_trip(std::string_view cp, std::size_t cap) {
    for (bool utf8 : {false, true}) {
        text::set_utf8(utf8);
        std::string whole = to_locale(cp, cp.size() * text::UTF8_MAX + 1);
        expect(from_locale(whole, cp.size() + 1, utf8) == cp,
               "CP866 -> locale -> CP866 is the identity");
        check_cut(cp, whole, cap, utf8);
    }
}

void keyboard_bytes(std::string_view in, std::size_t cap) {
    std::string whole = from_locale(in, in.size() + 1, true);
    expect(whole == reference_from_utf8(in),
           "valid UTF-8 maps to its character, anything else to UNMAPPABLE");
    expect(from_locale(in, cap, true) == first_of(whole, cap), "a cut conversion is its start");
    std::string plain(in);
    expect(from_locale(in, in.size() + 1, false) == plain, "without UTF-8 bytes stand as they are");
    expect(from_locale(in, cap, false) == first_of(plain, cap), "a cut copy is its start");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::size_t cap = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    cp866_round_trip(rest, cap);
    keyboard_bytes(rest, cap);
    return 0;
}
