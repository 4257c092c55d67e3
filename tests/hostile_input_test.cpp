// Input a hostile user would type: huge lines and tokens, answers among them, bad UTF-8, and
// refusals without end. Nothing may be split, dropped, mapped to another character or hang.
// (Endless sequences and the terminal's replies are rows of the key decoder's table.)
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dialogue/fields.h"
#include "dialogue/values.h"
#include "storage/storage.h"
#include "support/dialogue.h"
#include "support/texts.h"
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

// ---- answers among keys and lines -------------------------------------------------------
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
    const std::string too_long = e2e::too_long(9);
    const std::string prompt = e2e::TYP_EDIT + "old" + e2e::TYP_EDIT_END;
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
