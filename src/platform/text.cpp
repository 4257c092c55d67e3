// Conversion between CP866 and the locale's encoding, and the choice of that encoding.
#include "platform/text.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>

#include "platform/cp866.h"

namespace text {
namespace {

// Stays false until init_locale or set_utf8 runs; to_locale and the four-argument from_locale both
// read it.
bool utf8_on = false;

// Writes one to three bytes without a terminator and returns the count. U+0410 gives 0xD0 0x90.
// There is no four-byte form, so c must be below 0x10000.
int encode(char32_t c, char* o) {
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

}  // namespace

void init_locale() {
    // Only the character type comes from the environment: numbers are read and printed with
    // a decimal point whatever the user's locale says.
    std::setlocale(LC_CTYPE, "");
    // Has to follow setlocale: before it, the program is still in the "C" locale and would get
    // that locale's codeset.
    const char* cs = nl_langinfo(CODESET);
    utf8_on = cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

bool utf8() { return utf8_on; }
void set_utf8(bool on) { utf8_on = on; }

std::size_t to_locale(const char* cp, std::size_t n, char* out, std::size_t cap) {
    std::size_t o = 0;
    for (std::size_t i = 0; i < n; ++i) {
        char tmp[4];
        auto b = static_cast<unsigned char>(cp[i]);
        int len = utf8_on ? encode(cp866::to_unicode(b), tmp) : (tmp[0] = cp[i], 1);
        // The extra 1 keeps room for the final NUL. A character that does not fit whole ends the
        // output, so no UTF-8 sequence is split: three bytes at o = 0 need cap >= 4.
        if (o + len + 1 > cap) break;
        std::memcpy(out + o, tmp, len);
        o += len;
    }
    if (cap) out[o] = '\0';
    return o;
}

std::size_t from_locale(const char* in, std::size_t n, char* out, std::size_t cap) {
    return from_locale(in, n, out, cap, utf8_on);
}

std::size_t from_locale(const char* in, std::size_t n, char* out, std::size_t cap, bool utf8_in) {
    std::size_t o = 0;
    for (std::size_t i = 0; i < n && o + 1 < cap;) {
        if (!utf8_in) {
            out[o++] = in[i++];
            continue;
        }
        char32_t c = 0;
        int len = cp866::utf8_decode(in, i, n, c);
        int b = len ? cp866::from_unicode(c) : -1;
        out[o++] = b < 0 ? UNMAPPABLE : static_cast<char>(b);
        // Malformed input skips one byte, so the loop always advances and decoding resumes at the
        // next byte.
        i += len ? static_cast<std::size_t>(len) : 1;
    }
    if (cap) out[o] = '\0';
    return o;
}

}  // namespace text
