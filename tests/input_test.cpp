// The typed-ahead keyboard: tokens come by whole lines, keys from what no line has taken.
#include "term/input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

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

// The reads `ops` asks for ('t' a token, 'k' a key) over `s` fed in two pieces, the first
// `first` bytes long: each read is made as soon as the bytes it needs have come.
std::vector<std::string> reads(const std::string& s, std::size_t first, const std::string& ops) {
    auto owned = std::make_unique<con::input>();  // a machine is megabytes: not on the stack
    con::input& in = *owned;
    std::vector<std::string> out;
    std::size_t op = 0;
    auto go = [&] {
        for (; op < ops.size(); ++op) {
            con::typed t;
            int c = 0;
            auto st = ops[op] == 't' ? in.token(t) : in.key(c);
            if (st == con::input::NEED_MORE) return;
            if (st == con::input::END)
                out.push_back("<end>");
            else
                out.push_back(ops[op] == 't' ? "t " + std::string(t.text) : std::to_string(c));
        }
    };
    in.feed(reinterpret_cast<const unsigned char*>(s.data()), first);
    go();
    in.feed(reinterpret_cast<const unsigned char*>(s.data()) + first, s.size() - first);
    in.end();
    go();
    return out;
}

TEST(Answers, AKeyCutShortByAnAnswerAfterALineStaysCutHoweverTheBytesCome) {
    // Once a line read closed up over an answer past the line's break, where a key cut short by
    // the answer's ESC then took the byte after it; read before the answer was whole, it did not.
    struct row {
        const char* what;
        std::string bytes;
        std::vector<std::string> want;
    };
    const row rows[] = {
        {"an unfinished sequence", "1\r\x1b[\x1b[=0c6\n", {"t 1", "0", "0", "54", "13"}},
        {"an Esc", "1\n\x1b\x1b[?62c[B", {"t 1", "27", "91", "66", "<end>"}},
        {"an Esc after a key that holds the break (ESC [ [ and a byte)",
         "1\x1b\x1b[?62c\x1b[[\r\x1b\x1b[?62c[B",
         {"t 1\x1b\x1b[[", "27", "91", "66", "<end>"}},
    };
    for (const auto& r : rows)
        for (std::size_t first = 0; first <= r.bytes.size(); ++first)
            EXPECT_EQ(reads(r.bytes, first, "tkkkk"), r.want) << r.what << ", cut at " << first;
}

TEST(Answers, AnAnswerAfterTheBreakOfALineTooLongLeavesItsLfToIt) {
    // The line is dropped through its CR with no look of its own; an answer kept for the Esc in
    // it stops the look, so the one after the CR is found only when the LF is looked for.
    auto owned = std::make_unique<con::input>();  // a machine is megabytes: not on the stack
    con::input& in = *owned;
    auto give = [&](const std::string& s) {
        in.feed(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    };
    give(std::string(con::LINE_CAP + 10, 'q'));
    con::typed t;
    ASSERT_EQ(in.token(t), con::input::READY);
    EXPECT_TRUE(t.too_long);
    give("x\x1b\x1b[?62c\r\x1b[?62c\nk");
    in.end();
    std::vector<int> keys;
    for (int c = 0; in.key(c) == con::input::READY;) keys.push_back(c);
    EXPECT_EQ(keys, std::vector<int>{'k'});
}

TEST(Answers, ALineLookedThroughPastItsRoomForAnAnswerIsRefusedWhole) {
    // The answer after the Esc stays for it, unless a line is read: the look for the line's
    // break then runs past the room a line has, and the line is too long, answer and all, with
    // no break after it. (The search for the break must stop at that room, which the fuzz seed
    // answer_looked_for_past_a_line_s_room holds: a search past it stays inside the machine
    // here, where no sanitizer sees it.)
    auto owned = std::make_unique<con::input>();
    con::input& in = *owned;
    std::string bytes = std::string(con::LINE_CAP + 10, 'q') + "\x1b\x1b[?62cz";
    in.feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    in.end();
    con::typed t;
    ASSERT_EQ(in.token(t), con::input::READY);
    EXPECT_TRUE(t.too_long);
    int c = 0;
    EXPECT_EQ(in.key(c), con::input::END);
}

// Every answer the machine holds, oldest first, as the console takes them after each call.
std::vector<std::string> taken(con::input& in) {
    std::vector<std::string> out;
    const unsigned char* p = nullptr;
    std::size_t n = 0;
    while (in.next_answer(p, n)) out.emplace_back(reinterpret_cast<const char*>(p), n);
    return out;
}

TEST(Answers, AfterALongRunOfKeysComeOutWhenTheyDoAfterAShortOne) {
    // Plain keys are looked through eight bytes at a time: an Esc, or in UTF-8 a character of
    // more bytes than one, among those eight still ends the run, so the keys before an answer
    // are told apart as one at a time would: the answer comes out as early, and each key is the
    // same. The answers are taken after every call, in the order a caller sees them.
    auto seen = [](const std::string& bytes, bool utf8) {
        auto owned = std::make_unique<con::input>();  // a machine is megabytes: not on the stack
        con::input& in = *owned;
        in.set_utf8(utf8);
        std::vector<std::string> out;
        auto take = [&] {
            for (auto& a : taken(in)) out.push_back(a);
        };
        in.feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        in.end();
        take();
        for (int c = 0; in.key(c) == con::input::READY; take()) out.push_back(std::to_string(c));
        return out;
    };
    const std::string answer = "\x1b[?62c";
    for (bool utf8 : {true, false})
        for (const std::string cut : {"\xd0\x90", "\xe2\x82\xac", "\xd0", "\x1b"})
            for (std::size_t before = 1; before <= 24; ++before) {
                const std::string tail = "ab" + cut + answer + "\x90[Bz";
                std::vector<std::string> want = seen(tail, utf8);
                std::vector<std::string> got = seen(std::string(before, 'k') + tail, utf8);
                // The keys of the run come first, after the answers taken at once.
                auto run = std::find(got.begin(), got.end(), std::to_string('k'));
                ASSERT_LE(static_cast<std::size_t>(got.end() - run), got.size());
                ASSERT_GE(static_cast<std::size_t>(got.end() - run), before);
                got.erase(run, run + static_cast<long>(before));
                EXPECT_EQ(got, want) << "UTF-8 " << utf8 << ", " << before << " keys first";
            }
}

TEST(Answers, ComeOutWholeAndInOrderHoweverTheBytesCome) {
    // After every call the answers it took are taken, then what it read: the order a caller
    // that takes them after each call sees. Whatever the cut, the answers are the same ones in
    // the same order, and so are the reads.
    struct row {
        const char* what;
        std::string bytes;
        std::string ops;
        std::vector<std::string> answers, reads;
    };
    const row rows[] = {
        {"among keys",
         "a\x1b[?62cb\x1b]11;rgb:0/0/0\x07\r",
         "kkkk",
         {"\x1b[?62c", "\x1b]11;rgb:0/0/0\x07"},
         {"97", "98", "13", "<end>"}},
        {"inside a line, and after it",
         "1\x1b[8;24;80t2\n\x1b_Gi=1;OK\x1b\\k",
         "tk",
         {"\x1b[8;24;80t", "\x1b_Gi=1;OK\x1b\\"},
         {"t 12", "107"}},
        {"kept for the Esc it decided",
         "\x1b\x1b[?62c[B",
         "kkkk",
         {"\x1b[?62c"},
         {"27", "91", "66", "<end>"}},
    };
    for (const auto& r : rows)
        for (std::size_t first = 0; first <= r.bytes.size(); ++first) {
            auto owned =
                std::make_unique<con::input>();  // a machine is megabytes: not on the stack
            con::input& in = *owned;
            std::vector<std::string> answers, got;
            auto take = [&] {
                for (auto& a : taken(in)) answers.push_back(a);
            };
            std::size_t op = 0;
            auto go = [&] {
                for (; op < r.ops.size(); ++op) {
                    con::typed t;
                    int c = 0;
                    auto st = r.ops[op] == 't' ? in.token(t) : in.key(c);
                    take();
                    if (st == con::input::NEED_MORE) return;
                    got.push_back(st == con::input::END ? "<end>"
                                  : r.ops[op] == 't'    ? "t " + std::string(t.text)
                                                        : std::to_string(c));
                }
            };
            in.feed(reinterpret_cast<const unsigned char*>(r.bytes.data()), first);
            take();
            go();
            in.feed(reinterpret_cast<const unsigned char*>(r.bytes.data()) + first,
                    r.bytes.size() - first);
            in.end();
            take();
            go();
            EXPECT_EQ(answers, r.answers) << r.what << ", cut at " << first;
            EXPECT_EQ(got, r.reads) << r.what << ", cut at " << first;
            EXPECT_EQ(in.answers_dropped(), 0u) << r.what << ", cut at " << first;
        }
}

TEST(Answers, PastTheirRoomTheOldestWholeAnswersGoAndAreCounted) {
    // Forty of the longest strings, each its own, fed at once and never taken: the newest that
    // fit in ANSWERS_HELD stay, whole and in order, and the others are counted. Taken after
    // every feed of 64 KiB, as the console takes them, none is lost.
    constexpr std::size_t COUNT = 40, LONG = 4096;
    std::string bytes;
    std::vector<std::string> sent;
    for (std::size_t i = 0; i < COUNT; ++i) {
        std::string a = "\x1b]" + std::string(LONG - 3, static_cast<char>('A' + i)) + "\x07";
        sent.push_back(a);
        bytes += a;
    }
    const std::size_t fit = con::input::ANSWERS_HELD / (LONG + 2);
    ASSERT_LT(fit, COUNT);
    auto owned = std::make_unique<con::input>();  // a machine is megabytes: not on the stack
    con::input& in = *owned;
    in.feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    in.end();
    EXPECT_EQ(taken(in), std::vector<std::string>(sent.end() - fit, sent.end()));
    EXPECT_EQ(in.answers_dropped(), COUNT - fit);

    struct row {
        const char* what;
        std::string bytes;
        std::size_t answers;
    };
    std::string shortest;  // a read of 64 KiB made of the shortest answers
    while (shortest.size() + 3 <= 64 * 1024) shortest += "\x1b[c";
    const row rows[] = {
        {"the longest", bytes, COUNT},
        {"the shortest", shortest, shortest.size() / 3},
    };
    for (const auto& r : rows) {
        in.reset();
        std::size_t got = 0;
        for (std::size_t at = 0; at < r.bytes.size(); at += 64 * 1024) {
            in.feed(reinterpret_cast<const unsigned char*>(r.bytes.data()) + at,
                    std::min<std::size_t>(64 * 1024, r.bytes.size() - at));
            got += taken(in).size();
        }
        in.end();
        got += taken(in).size();
        EXPECT_EQ(got, r.answers) << r.what;
        EXPECT_EQ(in.answers_dropped(), 0u) << r.what;
    }
}

}  // namespace
