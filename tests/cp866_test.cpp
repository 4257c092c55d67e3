// Our CP866 table against the C library's converter, for all 128 upper bytes.
#include "text/cp866.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>

#include "text/text.h"

namespace {

TEST(Cp866, TableMatchesIconv) {
    iconv_t cd = iconv_open("UTF-32LE", "CP866");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int b = 0x80; b < 0x100; ++b) {
        char in[1] = {static_cast<char>(b)};
        char32_t out = 0;
        char* ip = in;
        char* op = reinterpret_cast<char*>(&out);
        // UTF-32LE fixes the byte order, so iconv writes no byte-order mark and one character
        // exactly fills the four bytes of `out`.
        std::size_t il = 1, ol = sizeof out;
        ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<std::size_t>(-1)) << b;
        EXPECT_EQ(out, cp866::to_unicode(static_cast<std::uint8_t>(b))) << std::hex << b;
        // The reverse lookup returns the first match in the table, so this also fails if two upper
        // bytes share a code point.
        EXPECT_EQ(cp866::from_unicode(out), b) << std::hex << b;
    }
    iconv_close(cd);
}

TEST(Cp866, UkrainianIIsTheLatinLetter) {
    EXPECT_EQ(cp866::from_unicode(0x0456), 'i');
    EXPECT_EQ(cp866::from_unicode(0x0406), 'I');
    EXPECT_EQ(cp866::from_unicode(0x20AC), -1);  // the euro sign: none in CP866
}

TEST(Cp866, LiteralsAreConvertedAtCompileTime) {
    constexpr const char* s = "БД №1"_866;
    // The "1" is a separate string because a hex escape takes every hex digit after it: "\xfc1"
    // would be one escape.
    EXPECT_EQ(std::string(s), std::string("\x81\x84 \xfc") + "1");
}

TEST(Cp866, LocaleRoundTrip) {
    text::set_utf8(true);
    char out[64], back[64];
    // Two bytes become five: 0x80 is U+0410, two bytes in UTF-8, and 0xFC is U+2116, three.
    std::size_t n = text::to_locale("\x80\xfc", 2, out, sizeof out);
    EXPECT_EQ(std::string(out, n), "\xd0\x90\xe2\x84\x96");  // А №
    n = text::from_locale(out, n, back, sizeof back);
    EXPECT_EQ(std::string(back, n), "\x80\xfc");
    text::set_utf8(false);
    n = text::to_locale("\x80\xfc", 2, out, sizeof out);
    EXPECT_EQ(std::string(out, n), "\x80\xfc");  // other locales get the bytes as they stand
}

}  // namespace
