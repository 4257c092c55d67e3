// The key decoder: what a keyboard sends, and the codes the dialogue sees.
#include "term/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "term/input.h"

namespace {

// All the codes a byte string gives, as a whole input that then ends.
std::vector<int> codes(const std::string& bytes, bool utf8 = false) {
    con::input in;
    in.set_utf8(utf8);
    in.feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    in.end();
    std::vector<int> out;
    int c = 0;
    while (in.key(c) == con::input::READY) out.push_back(c);
    return out;
}

struct row {
    const char* what;
    std::string bytes;
    std::vector<int> want;
    bool utf8 = false;
};

TEST(Keys, Table) {
    // clang-format off
    const row rows[] = {
        {"CR is Enter", "\r", {13}},
        {"LF is Enter", "\n", {13}},
        {"lone ESC at the end", "\x1b", {27}},
        {"ESC ESC: one Esc, then the second begins", "\x1b\x1b", {27, 27}},
        {"ESC then a plain key", "\x1bx", {27, 'x'}},
        {"ESC ESC [A: Esc, then up", "\x1b\x1b[A", {27, 0, 72}},
        {"CSI up", "\x1b[A", {0, 72}},
        {"CSI down", "\x1b[B", {0, 80}},
        {"CSI right", "\x1b[C", {0, 77}},
        {"CSI left", "\x1b[D", {0, 75}},
        {"SS3 up", "\x1bOA", {0, 72}},
        {"SS3 down", "\x1bOB", {0, 80}},
        {"CSI Home", "\x1b[H", {0, 71}},
        {"CSI End", "\x1b[F", {0, 79}},
        {"Home ~", "\x1b[1~", {0, 71}},
        {"End ~", "\x1b[4~", {0, 79}},
        {"Home 7~", "\x1b[7~", {0, 71}},
        {"PgUp", "\x1b[5~", {0, 73}},
        {"PgDn", "\x1b[6~", {0, 81}},
        {"Ins", "\x1b[2~", {0, 82}},
        {"Del", "\x1b[3~", {0, 83}},
        {"F1 SS3", "\x1bOP", {0, 59}},
        {"F5", "\x1b[15~", {0, 63}},
        {"F10", "\x1b[21~", {0, 68}},
        {"F11", "\x1b[23~", {0, 133}},
        {"F12", "\x1b[24~", {0, 134}},
        {"ctrl-up: modifier ignored", "\x1b[1;5A", {0, 72}},
        {"shift-Del: modifier ignored", "\x1b[3;2~", {0, 83}},
        {"SS3 with a modifier", "\x1bO5B", {0, 80}},
        {"unknown CSI", "\x1b[99~", {0, 0}},
        {"unknown final letter", "\x1b[Z", {0, 0}},
        {"unknown SS3", "\x1bOz", {0, 0}},
        {"sequence cut by the end of input", "\x1b[1;", {0, 0}},
        {"plain bytes", "aZ5", {'a', 'Z', '5'}},
        {"capital P is 80 like down's second code", "P", {80}},
        {"Ctrl-D is the key 4", "\x04", {4}},
        {"CP866 byte as it stands", "\xa0", {0xA0}},
        {"UTF-8 Cyrillic a", "\xd0\xb0", {0xA0}, true},
        {"UTF-8 capital Я", "\xd0\xaf", {0x9F}, true},
        {"UTF-8 Ukrainian i is Latin i", "\xd1\x96", {'i'}, true},
        {"UTF-8 Ukrainian I is Latin I", "\xd0\x86", {'I'}, true},
        {"UTF-8 character CP866 lacks", "\xe2\x82\xac", {'?'}, true},
        {"malformed UTF-8", "\xff" "a", {'?', 'a'}, true},
    };
    // clang-format on
    for (const auto& r : rows) EXPECT_EQ(codes(r.bytes, r.utf8), r.want) << r.what;
}

TEST(Keys, SequenceSplitAcrossReads) {
    con::input in;
    int c = 0;
    in.feed(reinterpret_cast<const unsigned char*>("\x1b"), 1);
    EXPECT_EQ(in.key(c), con::input::NEED_MORE);  // could still become a sequence
    in.feed(reinterpret_cast<const unsigned char*>("["), 1);
    EXPECT_EQ(in.key(c), con::input::NEED_MORE);
    in.feed(reinterpret_cast<const unsigned char*>("B"), 1);
    ASSERT_EQ(in.key(c), con::input::READY);
    EXPECT_EQ(c, 0);
    ASSERT_EQ(in.key(c), con::input::READY);
    EXPECT_EQ(c, 80);
}

TEST(Keys, LoneEscCompletesOnAPause) {
    con::input in;
    int c = 0;
    in.feed(reinterpret_cast<const unsigned char*>("\x1b"), 1);
    EXPECT_EQ(in.key(c), con::input::NEED_MORE);
    ASSERT_EQ(in.key(c, /*paused=*/true), con::input::READY);
    EXPECT_EQ(c, 27);
}

TEST(Keys, SplitUtf8WaitsForItsRest) {
    con::input in;
    in.set_utf8(true);
    int c = 0;
    in.feed(reinterpret_cast<const unsigned char*>("\xd0"), 1);
    EXPECT_EQ(in.key(c), con::input::NEED_MORE);
    in.feed(reinterpret_cast<const unsigned char*>("\x91"), 1);
    ASSERT_EQ(in.key(c), con::input::READY);
    EXPECT_EQ(c, 0x81);  // Б
}

}  // namespace
