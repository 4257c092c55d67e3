// The typed-ahead keyboard: tokens come by whole lines, keys from what no line has taken.
#include "term/input.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct fed : con::input {
    explicit fed(const std::string& s, bool close = true) {
        feed(reinterpret_cast<const unsigned char*>(s.data()), s.size());
        if (close) end();
    }
    std::string tok() {
        con::typed t;
        if (token(t) != READY) return "<none>";
        return t.too_long ? "<too long>" : std::string(t.text);
    }
    int k() {
        int c = 0;
        return key(c) == READY ? c : -1;
    }
};

TEST(Tokens, SeveralOnALineAnswerInTurn) {
    fed in("2 name\n");
    EXPECT_EQ(in.tok(), "2");
    EXPECT_EQ(in.tok(), "name");
    EXPECT_EQ(in.tok(), "<none>");
}

TEST(Tokens, EmptyLinesAndBlanksAnswerNothing) {
    fed in("\n   \n\t 12.5  \n");
    EXPECT_EQ(in.tok(), "12.5");
}

TEST(Tokens, LeftoverTokensStayWhileKeysTakeWhatComesAfterTheLine) {
    // "1 2" is one line; "x" is a key typed after it.
    fed in("1 2\nx3\n");
    EXPECT_EQ(in.tok(), "1");
    EXPECT_EQ(in.k(), 'x');  // not "2": that belongs to the line already read
    EXPECT_EQ(in.tok(), "2");
    EXPECT_EQ(in.tok(), "3");
}

TEST(Tokens, AKeyThenALine) {
    fed in("k1\n");
    EXPECT_EQ(in.k(), 'k');
    EXPECT_EQ(in.tok(), "1");
    EXPECT_EQ(in.k(), -1);  // the line's break went with the line
}

TEST(Tokens, TwoCodeKeyWaitsForItsSecondRead) {
    fed in("\x1b[Bv\n");
    EXPECT_EQ(in.k(), 0);
    EXPECT_EQ(in.k(), 80);  // the second code comes from the same key, not from "v"
    EXPECT_EQ(in.tok(), "v");
}

TEST(Tokens, EndOfInput) {
    fed in("last");  // no line break: the end of input ends the line
    EXPECT_EQ(in.tok(), "last");
    EXPECT_EQ(in.tok(), "<none>");
    con::typed t;
    EXPECT_EQ(in.token(t), con::input::END);
}

TEST(Tokens, ALineIsNotTakenBeforeItsBreak) {
    fed in("12", /*close=*/false);
    con::typed t;
    EXPECT_EQ(in.token(t), con::input::NEED_MORE);
    in.feed(reinterpret_cast<const unsigned char*>(" 3\n"), 3);
    EXPECT_EQ(in.tok(), "12");
    EXPECT_EQ(in.tok(), "3");
}

TEST(Tokens, CrLfAndCrLfEachEndALine) {
    fed in("a\rb\r\nc\nd");
    EXPECT_EQ(in.tok(), "a");
    EXPECT_EQ(in.tok(), "b");
    EXPECT_EQ(in.tok(), "c");
    EXPECT_EQ(in.tok(), "d");
}

TEST(Tokens, TheLfOfASplitCrLfIsNoKey) {
    fed in("1\r", /*close=*/false);
    EXPECT_EQ(in.tok(), "1");
    in.feed(reinterpret_cast<const unsigned char*>("\nx"), 2);
    EXPECT_EQ(in.k(), 'x');
}

TEST(Tokens, DropLineForgetsTheRest) {
    fed in("a b c\nd\n");
    EXPECT_EQ(in.tok(), "a");
    in.drop_line();
    EXPECT_EQ(in.tok(), "d");
}

TEST(Tokens, Utf8LineBecomesCp866) {
    fed in("\xd0\x90\xd1\x96 \xe2\x82\xac\n");
    in.set_utf8(true);
    EXPECT_EQ(in.tok(), "\x80i");  // А and the Ukrainian i as Latin i
    EXPECT_EQ(in.tok(), "\x1a");   // a character CP866 lacks becomes a control byte
}

}  // namespace
