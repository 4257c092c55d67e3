// Input a hostile user would type: huge lines and tokens, endless sequences, bad UTF-8, and
// refusals without end. Nothing may be split, dropped, mapped to another character or hang.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dialogue/fields.h"
#include "dialogue/values.h"
#include "storage/storage.h"
#include "support/dialogue.h"
#include "term/input.h"
#include "text/cp866.h"
#include "text/text.h"

namespace {

// The input machine fed a whole input, in pieces of `piece` bytes as a pipe would hand it over.
struct machine : con::input {
    explicit machine(bool utf8 = false) { set_utf8(utf8); }
    void give(const std::string& s, std::size_t piece = 4096) {
        for (std::size_t at = 0; at < s.size(); at += piece) {
            std::size_t n = std::min(piece, s.size() - at);
            ASSERT_LE(n, room());
            feed(reinterpret_cast<const unsigned char*>(s.data() + at), n);
        }
    }
    std::string tok() {
        con::typed t;
        auto st = token(t);
        if (st == END) return "<end>";
        if (st == NEED_MORE) return "<more>";
        return t.too_long ? "<too long>" : std::string(t.text);
    }
    std::vector<int> keys() {
        std::vector<int> out;
        int c = 0;
        while (key(c) == READY) out.push_back(c);
        return out;
    }
};

// ---- lines and tokens ----------------------------------------------------------------------
TEST(HugeInput, ATokenOverItsLimitIsRefusedAndItsLineDroppedWhole) {
    // Once the refused token's line was split at 16 KiB: "1" and "2" then answered later
    // prompts from the same line.
    machine in;
    in.give(std::string(16383, 'x') + " 1 2\n3\n");
    in.end();
    EXPECT_EQ(in.tok(), "<too long>");
    in.drop_line();
    EXPECT_EQ(in.tok(), "3");
    EXPECT_EQ(in.tok(), "<end>");
}

TEST(HugeInput, TokensAtTheLimits) {
    struct row {
        const char* what;
        std::string line;
        std::vector<std::string> want;
    };
    const row rows[] = {
        {"16,383 blanks lose no byte of the token", std::string(16383, ' ') + "12\n", {"12"}},
        {"16,382 blanks likewise", std::string(16382, ' ') + "12\n", {"12"}},
        {"a token of 64 bytes is kept", std::string(64, '7') + "\n", {std::string(64, '7')}},
        {"65 bytes are too long", std::string(65, '7') + " 5\n", {"<too long>", "5"}},
        {"a line of exactly 1 MiB is whole", std::string(con::LINE_CAP - 2, ' ') + "9\n", {"9"}},
        {"tokens spread over a long line all come",
         std::string(300000, ' ') + "a " + std::string(300000, ' ') + "b\n",
         {"a", "b"}},
    };
    for (const auto& r : rows) {
        machine in;
        in.give(r.line);
        in.end();
        for (const auto& w : r.want) EXPECT_EQ(in.tok(), w) << r.what;
        EXPECT_EQ(in.tok(), "<end>") << r.what;
    }
}

TEST(HugeInput, ALineOverOneMebibyteIsRefusedWholeAsItArrives) {
    for (std::size_t piece : {std::size_t{1000}, std::size_t{4096}, std::size_t{100000}}) {
        machine in;
        // As the console feeds it: what room allows, whenever a read needs more.
        const std::string big = "1 " + std::string(con::LINE_CAP, '5') + "55555\n4\n";
        std::size_t at = 0;
        std::vector<std::string> got;
        while (got.size() < 2) {
            std::string t = in.tok();
            if (t == "<more>") {
                std::size_t n = std::min({piece, big.size() - at, in.room()});
                ASSERT_GT(n, 0u) << "the queue filled with a line it could not take";
                in.feed(reinterpret_cast<const unsigned char*>(big.data() + at), n);
                at += n;
                continue;
            }
            got.push_back(t);
            in.drop_line();
        }
        // Refused as soon as it outgrew the limit; nothing of it answers a later prompt.
        EXPECT_EQ(got, (std::vector<std::string>{"<too long>", "4"})) << piece;
        EXPECT_LE(at, con::LINE_CAP + 2 + piece + 8) << piece;
    }
}

TEST(HugeInput, KeysAfterALongLineComeFromAfterItsBreak) {
    machine in;
    in.give(std::string(con::LINE_CAP + 10, 'q') + "\nk");
    in.end();
    EXPECT_EQ(in.tok(), "<too long>");
    EXPECT_EQ(in.keys(), std::vector<int>{'k'});
}

// ---- the key decoder -----------------------------------------------------------------------
TEST(HostileKeys, EndlessSequencesAreCutAndTheRestAreKeys) {
    struct row {
        const char* what;
        std::string bytes;
        std::vector<int> want;
    };
    const std::string params32(32, '1'), params33(33, '1');
    const row rows[] = {
        {"32 parameter bytes still make a key", "\x1b[" + params32 + "~", {0, 0}},
        {"the 33rd is a key again", "\x1b[" + params33 + "A", {0, 0, '1', 'A'}},
        {"SS3 likewise", "\x1bO" + params33 + "A", {0, 0, '1', 'A'}},
        {"intermediates count too",
         "\x1b[" + std::string(40, ' ') + "x",
         {0, 0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 'x'}},
    };
    for (const auto& r : rows) {
        machine in;
        in.give(r.bytes);
        in.end();
        EXPECT_EQ(in.keys(), r.want) << r.what;
    }
    // Once 16,382 such bytes made the reader spin for ever: the queue filled with a sequence
    // that never ended, and no key ever came out of it.
    machine in;
    in.give("\x1b[" + std::string(20000, ';'));
    std::vector<int> got = in.keys();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[1], 0);
}

TEST(HostileKeys, TerminalRepliesAreSwallowedWhole) {
    struct row {
        const char* what;
        std::string bytes;
        std::vector<int> want;
    };
    const row rows[] = {
        {"device attributes",
         "\x1b[?62;4;22c"
         "k",
         {'k'}},
        {"an empty field",
         "\x1b[?62;c"
         "k",
         {'k'}},
        {"text area in pixels",
         "\x1b[4;316;484t"
         "k",
         {'k'}},
        {"graphics size",
         "\x1b[?2;0;1000;1000S"
         "k",
         {'k'}},
        {"kitty's answer",
         "\x1b_Gi=31;OK\x1b\\"
         "k",
         {'k'}},
        {"a DCS string",
         "\x1bP1$r0m\x1b\\"
         "k",
         {'k'}},
        {"a reply between two keys",
         "a\x1b[?1;2c"
         "b",
         {'a', 'b'}},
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
        {"a long attributes list",
         "\x1b[?64;1;2;4;6;9;15;16;17;18;21;22;28;29;30;31c"
         "k",
         {'k'}},
        {"SS3 R is still F3", "\x1bOR", {0, 61}},
        {"an OSC string not ended: dropped at the end", "\x1b]11;rgb:00", {}},
        {"an answer cutting a key short leaves it cut",
         "\x1b[\x1b[?62c"
         "C",
         {0, 0, 'C'}},
        {"and after an Esc, the Esc stays",
         "\x1b\x1b[?62c"
         "[B",
         {27, '[', 'B'}},
        {"a string ends at a line break, which stays", "\x1bPq#0\rk", {13, 'k'}},
    };
    for (const auto& r : rows) {
        machine in;
        in.give(r.bytes);
        in.end();
        EXPECT_EQ(in.keys(), r.want) << r.what;
    }
    // Wherever it lands, in pieces of any size: between keys, or inside a line.
    for (std::size_t piece : {1u, 3u, 4096u}) {
        machine in;
        in.give("1 t\x1b]11;rgb:0/0/0\a\x1b[?62;4cx.db\nk\x1b[4;800;1000t\x1b[Am", piece);
        in.end();
        EXPECT_EQ(in.tok(), "1") << piece;
        EXPECT_EQ(in.tok(), "tx.db") << piece;
        EXPECT_EQ(in.keys(), (std::vector<int>{'k', 0, 72, 'm'})) << piece;
    }
}

// Where an answer comes among keys and lines, what is read is what it would be without it,
// however the bytes arrive.
TEST(HostileKeys, AnAnswerChangesNoKeyOrLineAroundIt) {
    // A UTF-8 lead byte that the answer's ESC showed cut short, two keys before the answer:
    // closing up over the answer would join it and its continuation to the byte after.
    for (std::size_t piece : {1u, 4096u}) {
        auto owned = std::make_unique<machine>(true);  // a machine is megabytes: not on the stack
        machine& in = *owned;
        in.give("\xe0\xa8\x1b_\x1b\\\xb1", piece);
        in.end();
        EXPECT_EQ(in.keys(), (std::vector<int>{'?', '?', '?'})) << piece;
    }
    // An answer kept for the Esc it decided goes once that Esc is read: never into a line.
    for (std::size_t piece : {1u, 4096u}) {
        auto owned = std::make_unique<machine>();  // a machine is megabytes: not on the stack
        machine& in = *owned;
        in.give("\x1b\x1b][[\n1\n", piece);
        in.end();
        int c = 0;
        ASSERT_EQ(in.key(c), con::input::READY) << piece;
        EXPECT_EQ(c, 27) << piece;
        EXPECT_EQ(in.tok(), "1") << piece;
    }
    // An answer between the CR and the LF of one line break leaves them one break, however the
    // reads fall between its bytes.
    {
        auto owned = std::make_unique<machine>();  // a machine is megabytes: not on the stack
        machine& in = *owned;
        in.give("1\r");
        EXPECT_EQ(in.tok(), "1");
        in.give("\x1b_Gi=1;OK");  // still coming when the next key is asked for
        EXPECT_EQ(in.keys(), std::vector<int>{});
        in.give("\n2\n");  // a string answer ends at a line break
        in.end();
        EXPECT_EQ(in.keys(), (std::vector<int>{'2', 13}));
    }
    // Kept for a key it decided (a lead byte waiting for its fourth byte), the answer goes once
    // that key is read, whatever keys are still before it, or when a line is read instead: a
    // line's text holds none of it.
    for (bool line_first : {false, true}) {
        auto owned = std::make_unique<machine>(true);  // a machine is megabytes: not on the stack
        machine& in = *owned;
        in.give(std::string("\0\xf5\x87\xa0\x1b[R", 7));
        in.end();
        int c = 0;
        for (int k = 0; !line_first && k < 3; ++k) ASSERT_EQ(in.key(c), con::input::READY);
        EXPECT_EQ(in.tok().find('\x1b'), std::string::npos) << line_first;
    }
}

// ---- UTF-8 ---------------------------------------------------------------------------------
TEST(HostileText, InvalidUtf8IsNeverAnotherCharacter) {
    struct row {
        const char* what;
        std::string bytes;
    };
    const row rows[] = {
        {"overlong slash", "\xC0\xAF"},
        {"overlong three-byte slash", "\xE0\x80\xAF"},
        {"overlong four-byte A", "\xF0\x80\x81\x81"},
        {"a surrogate", "\xED\xA0\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"a lone continuation byte", "\x80"},
        {"a cut sequence", "\xD0"},
        {"a bad second byte", "\xD0\x41"},
    };
    for (const auto& r : rows) {
        char out[16];
        std::size_t n = text::from_locale(r.bytes.data(), r.bytes.size(), out, sizeof out, true);
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_EQ(out[i] == text::UNMAPPABLE || out[i] == 'A', true) << r.what;
        EXPECT_NE(std::string(out, n).find(text::UNMAPPABLE), std::string::npos) << r.what;
        EXPECT_EQ(std::string(out, n).find('/'), std::string::npos) << r.what;
        // As a typed text, it is refused, not stored.
        EXPECT_EQ(val::check_text(std::string_view(out, n), 19), val::BAD_CHAR) << r.what;
    }
}

// ---- refused prompts -----------------------------------------------------------------------
TEST(Refusals, APromptRefusedAnyNumberOfTimesIsPrintedAgainTheSame) {
    st = sp{};
    std::strcpy(st.typ, "old");
    const std::string too_long = "\nзадовгий текст, не бiльше 9 символiв "_866;
    const std::string prompt = "\n\nвведiть тип (old)  "_866;
    std::string in, want = prompt;
    for (int k = 0; k < 10; ++k) {
        in += "ABCDEFGHIJ\n";
        want += too_long + prompt;
    }
    e2e::dialogue d(in + "ok\n");
    read_field(edit_prompt(TYP_ROW), TYP_ROW, st);
    EXPECT_EQ(d.output(), want);
    EXPECT_STREQ(st.typ, "ok");
}

}  // namespace
