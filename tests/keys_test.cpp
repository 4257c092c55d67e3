// The key decoder: what a keyboard sends and the codes the dialogue sees, in one table with the
// sequences cut for being endless and the terminal's replies, which are no keys at all.
#include "term/keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "term/input.h"

namespace {

// All the codes a byte string gives, as a whole input that then ends.
std::vector<int> codes(const std::string& bytes, bool utf8 = false) {
    auto owned = std::make_unique<con::input>();  // a machine is megabytes: not on the stack
    con::input& in = *owned;
    in.set_utf8(utf8);
    in.feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // end() must come before the reads. Without it a last "\x1b" gives NEED_MORE, as it could
    // still begin a sequence, and the lone ESC row would get no codes instead of 27.
    in.end();
    std::vector<int> out;
    int c = 0;
    while (in.key(c) == con::input::READY) out.push_back(c);
    return out;
}

// `want` lists codes, not keys: an extended key gives two, 0 and then a second code, so up is {0,
// 72}. An unknown or cut sequence gives {0, 0}, and a swallowed reply adds nothing.
struct row {
    const char* what;
    std::string bytes;
    std::vector<int> want;
    bool utf8 = false;
};

// A hex escape in a C++ string takes in as many hex digits as follow it, so "\xff" "a" must stay
// in two pieces: joined, the a would be read as part of the number.
TEST(Keys, Table) {
    // The two strings stand on either side of the limit of 32 bytes. With 33 the sequence is cut
    // after the 32nd, giving 0, 0, and the last 1 and the A come out as plain keys. In the row
    // with 40 spaces, 8 are left over in the same way.
    const std::string params32(32, '1'), params33(33, '1');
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
        // ---- endless sequences are cut, and the rest are keys
        {"32 parameter bytes still make a key", "\x1b[" + params32 + "~", {0, 0}},
        {"the 33rd is a key again", "\x1b[" + params33 + "A", {0, 0, '1', 'A'}},
        {"SS3 likewise", "\x1bO" + params33 + "A", {0, 0, '1', 'A'}},
        {"intermediates count too", "\x1b[" + std::string(40, ' ') + "x",
         {0, 0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 'x'}},
        // ---- a terminal's replies are swallowed whole
        {"device attributes", "\x1b[?62;4;22c" "k", {'k'}},
        {"an empty field", "\x1b[?62;c" "k", {'k'}},
        {"text area in pixels", "\x1b[4;316;484t" "k", {'k'}},
        {"graphics size", "\x1b[?2;0;1000;1000S" "k", {'k'}},
        {"kitty's answer", "\x1b_Gi=31;OK\x1b\\" "k", {'k'}},
        {"a DCS string", "\x1bP1$r0m\x1b\\" "k", {'k'}},
        {"a reply between two keys", "a\x1b[?1;2c" "b", {'a', 'b'}},
        {"an arrow is still an arrow", "\x1b[A", {0, 72}},
        {"secondary attributes", "\x1b[>41;390;0ck", {'k'}},
        {"a marker and any final", "\x1b[?1uk", {'k'}},
        {"tertiary attributes", "\x1b[=0100ck", {'k'}},
        {"a status report", "\x1b[0nk", {'k'}},
        {"a cursor report, which F3 is not", "\x1b[12;40Rk", {'k'}},
        {"a mode report", "\x1b[?1049;1$yk", {'k'}},
        {"an OSC ended by ST", "\x1b]11;rgb:0000/0000/0000\x1b\\k", {'k'}},
        {"an OSC ended by BEL", "\x1b]10;rgb:ffff/ffff/ffff\ak", {'k'}},
        {"a PM string", "\x1b^privacy\x1b\\k", {'k'}},
        {"an SOS string", "\x1bXstart\x1b\\k", {'k'}},
        {"a long attributes list", "\x1b[?64;1;2;4;6;9;15;16;17;18;21;22;28;29;30;31c" "k", {'k'}},
        {"SS3 R is still F3", "\x1bOR", {0, 61}},
        {"an OSC string not ended: dropped at the end", "\x1b]11;rgb:00", {}},
        {"an answer cutting a key short leaves it cut", "\x1b[\x1b[?62c" "C", {0, 0, 'C'}},
        {"and after an Esc, the Esc stays", "\x1b\x1b[?62c" "[B", {27, '[', 'B'}},
        {"a string ends at a line break, which stays", "\x1bPq#0\rk", {13, 'k'}},
    };
    // clang-format on
    for (const auto& r : rows) EXPECT_EQ(codes(r.bytes, r.utf8), r.want) << r.what;
}

// Once 16,382 such bytes made the reader spin for ever: the queue filled with a sequence that
// never ended, and no key ever came out of it.
TEST(Keys, AnEndlessSequenceIsCutWhileItArrives) {
    auto owned = std::make_unique<con::input>();
    con::input& in = *owned;
    const std::string s = "\x1b[" + std::string(20000, ';');
    for (std::size_t at = 0; at < s.size(); at += 4096) {
        const std::size_t n = std::min<std::size_t>(4096, s.size() - at);
        // Nothing is taken out between the feeds, so room() has to suffice for the next block each
        // time. The check ends the test rather than hand over more than fits.
        ASSERT_LE(n, in.room());
        in.feed(reinterpret_cast<const unsigned char*>(s.data() + at), n);
    }
    std::vector<int> got;
    // end() is not called: the codes must come out while the input is still open, so the cut
    // cannot lean on the end of input.
    for (int c = 0; in.key(c) == con::input::READY;) got.push_back(c);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[1], 0);
}

// Wherever a reply lands, in pieces of any size: between keys, or inside a line.
TEST(Keys, ARepliesPiecesAnywhereAreSwallowed) {
    // The replies sit in the middle of the word "tx.db" and between the keys k and up. With them
    // gone the input reads: 1, a space, tx.db, a line break, k, the arrow up, m.
    const std::string s = "1 t\x1b]11;rgb:0/0/0\a\x1b[?62;4cx.db\nk\x1b[4;800;1000t\x1b[Am";
    // Pieces of 1 put a cut between each two bytes, pieces of 3 cut the sequences at fewer places,
    // and 4096 is more than the string, so it goes in at once.
    for (std::size_t piece : {1u, 3u, 4096u}) {
        auto owned = std::make_unique<con::input>();
        con::input& in = *owned;
        for (std::size_t at = 0; at < s.size(); at += piece)
            in.feed(reinterpret_cast<const unsigned char*>(s.data() + at),
                    std::min(piece, s.size() - at));
        in.end();
        // One input serves both ways of reading in turn: token() takes the two words, then key()
        // goes on from there. The line break after tx.db does not show up as a key.
        con::typed t;
        ASSERT_EQ(in.token(t), con::input::READY) << piece;
        EXPECT_EQ(std::string(t.text), "1") << piece;
        ASSERT_EQ(in.token(t), con::input::READY) << piece;
        EXPECT_EQ(std::string(t.text), "tx.db") << piece;
        std::vector<int> keys;
        for (int c = 0; in.key(c) == con::input::READY;) keys.push_back(c);
        EXPECT_EQ(keys, (std::vector<int>{'k', 0, 72, 'm'})) << piece;
    }
}

// key() is asked after each byte. NEED_MORE must keep the bytes already fed, since ESC and [ are
// not fed again and B alone would be a plain key.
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

// The same byte gets two answers. Without a pause ESC may still begin a sequence; with `paused`
// set it is taken as the Esc key, 27.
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
    // Set before the first byte: in the other mode a high byte is a whole CP866 code by itself, as
    // the table's \xa0 row shows, and there would be nothing to wait for.
    in.set_utf8(true);
    int c = 0;
    in.feed(reinterpret_cast<const unsigned char*>("\xd0"), 1);
    EXPECT_EQ(in.key(c), con::input::NEED_MORE);
    in.feed(reinterpret_cast<const unsigned char*>("\x91"), 1);
    ASSERT_EQ(in.key(c), con::input::READY);
    EXPECT_EQ(c, 0x81);  // Б
}

// The answer that ends every batch of queries, told apart from the other answers taken whole.
TEST(Keys, DeviceAttributesEndABatch) {
    // `attributes` is true just for the replies that open with ESC [ ? and end in c. The row with
    // > also ends in c, and the last row also has the ?, so neither sign is enough alone.
    const struct {
        std::string bytes;
        bool attributes;
    } rows[] = {
        {"\x1b[?62;4;22c", true},  {"\x1b[?1;2c", true},       {"\x1b[?c", true},
        {"\x1b[>41;0c", false},    {"\x1b[4;480;640t", false}, {"\x1b_Gi=31;OK\x1b\\", false},
        {"\x1b[?2;0;640S", false},
    };
    for (const auto& r : rows) {
        const auto* b = reinterpret_cast<const unsigned char*>(r.bytes.data());
        keys::answer_at a = keys::answer(b, r.bytes.size(), false);
        // The message leaves out the leading ESC, so a failure printed to a terminal shows the
        // reply as text instead of sending it as a sequence.
        ASSERT_EQ(a.is, keys::answer_at::WHOLE) << r.bytes.substr(1);
        EXPECT_EQ(keys::device_attributes(b, a.used), r.attributes) << r.bytes.substr(1);
    }
}

}  // namespace
