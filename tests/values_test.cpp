// The one rule for typed values: grammars, messages, and the rest of the line dropped.
#include "dialogue/values.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "storage/storage.h"
#include "support/dialogue.h"
#include "support/texts.h"
#include "text/cp866.h"

namespace {

TEST(Values, NumberGrammar) {
    struct row {
        const char* tok;
        bool ok;
        float want;
    };
    // clang-format off
    const row rows[] = {
        {"12", true, 12}, {"-3", true, -3}, {"+2.5", true, 2.5f}, {".5", true, 0.5f},
        {"5.", true, 5}, {"1E+1", true, 10}, {"1e-2", true, 0.01f}, {"0", true, 0},
        {"-0", true, -0.0f},
        {"1e-50", true, 0},        // too small for a float: 0, not refused
        {"1e39", false, 0},        // too large: refused
        {"0.1", true, 0.1f}, {"1e-45", true, 1e-45f},  // the nearest float, subnormal too
        {"16777217", true, 16777216}, {"16777219", true, 16777220},  // ties to even
        // The largest float, and the halfway point above it, which rounds to infinity.
        {"340282356779733661637539395458142568447", true, 3.4028235e38f},
        {"340282356779733661637539395458142568448", false, 0},
        {"", false, 0}, {".", false, 0}, {"+", false, 0}, {"e5", false, 0}, {"1e", false, 0},
        {"1e+", false, 0}, {"1.2.3", false, 0}, {"12a", false, 0}, {"0x10", false, 0},
        {"inf", false, 0}, {"nan", false, 0}, {"1,5", false, 0}, {"--1", false, 0},
        {" 1", false, 0},
    };
    // clang-format on
    for (const auto& r : rows) {
        float f = 99;
        EXPECT_EQ(val::parse_float(r.tok, f) == val::OK, r.ok) << r.tok;
        if (r.ok) {
            EXPECT_EQ(f, r.want) << r.tok;
            EXPECT_EQ(std::signbit(f), std::signbit(r.want)) << r.tok;
        }
    }
}

// Every decimal a number is typed as, from one to eight digits with the point anywhere among
// them or none, signed or not, exponents beside: the nearest float, as strtof finds it.
TEST(Values, NumbersReadAsStrtofReadsThem) {
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    std::vector<std::string> toks = {"16777216",
                                     "16777217",
                                     "1677721.6",
                                     "0.0000000001",
                                     "0.00000000001",
                                     "9999999999",
                                     "00000000000000000001.5",
                                     "-0.0",
                                     "+.1",
                                     "8388609.5",
                                     "0.30000001"};
    for (int i = 0; i < 200000; ++i) {
        std::string digits = std::to_string(next() % 100000000u);
        std::size_t point = next() % (digits.size() + 2);  // past the end: no point
        if (point <= digits.size()) digits.insert(point, ".");
        if (digits == ".") continue;
        const char* signs[] = {"", "-", "+"};
        const char* exps[] = {"", "", "", "e3", "E-7"};
        toks.push_back(signs[next() % 3] + digits + exps[next() % 5]);
    }
    for (const std::string& t : toks) {
        float f = 99;
        ASSERT_EQ(val::parse_float(t, f), val::OK) << t;
        float want = std::strtof(t.c_str(), nullptr);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(f), std::bit_cast<std::uint32_t>(want)) << t;
    }
}

TEST(Values, IntegerGrammar) {
    struct row {
        const char* tok;
        bool ok;
        int want;
    };
    // clang-format off
    const row rows[] = {
        {"1", true, 1}, {"-1", true, -1}, {"+7", true, 7}, {"007", true, 7},
        {"32767", true, 32767}, {"-32768", true, -32768},
        {"32768", false, 0}, {"-32769", false, 0}, {"99999999999", false, 0},
        {"1.0", false, 0}, {"1e2", false, 0}, {"", false, 0}, {"-", false, 0}, {"x", false, 0},
    };
    // clang-format on
    for (const auto& r : rows) {
        std::int16_t q = 0;
        EXPECT_EQ(val::parse_int(r.tok, q) == val::OK, r.ok) << r.tok;
        if (r.ok) {
            EXPECT_EQ(q, r.want) << r.tok;
        }
    }
}

TEST(Values, TextRule) {
    EXPECT_EQ(val::check_text("123456789", 9), val::OK);
    EXPECT_EQ(val::check_text("1234567890", 9), val::TOO_LONG);
    EXPECT_EQ(val::check_text("\x80\x81\x82", 3), val::OK);  // CP866 letters count one each
    EXPECT_EQ(val::check_text("a\x1b[31m", 19), val::BAD_CHAR);
    EXPECT_EQ(val::check_text("a\x7f", 19), val::BAD_CHAR);
    EXPECT_EQ(val::check_text("a\x1a", 19), val::BAD_CHAR);  // a character CP866 lacks
}

// Each refusal prints its message, forgets the rest of the line and asks again.
TEST(Values, RefusalsDropTheRestOfTheLineAndAskAgain) {
    e2e::dialogue d("abc 7\n5\n");
    EXPECT_EQ(val::ask_int("?"), 5);
    EXPECT_EQ(d.output(), "?" + e2e::NOT_NUMBER + "?");
}

TEST(Values, TooLongTextIsRefusedWhole) {
    e2e::dialogue d("ABCDEFGHIJ next\nABCDEFGHI\n");
    char typ[TYP_WIDTH];
    std::memset(typ, 'Q', sizeof typ);
    val::ask_text(">", typ, 9);
    EXPECT_EQ(std::string(typ), "ABCDEFGHI");
    EXPECT_EQ(d.output(), ">" + e2e::too_long(9) + ">");
}

TEST(Values, TextKeepsTheBytesAfterItsNul) {
    e2e::dialogue d("AB\n");
    char post[POST_WIDTH];
    std::memset(post, 'Q', sizeof post);
    val::ask_text("", post, 19);
    EXPECT_EQ(std::string(post, 4), std::string("AB\0Q", 4));
}

TEST(Values, BadCharacterMessage) {
    e2e::dialogue d("a\x01z\nok\n");
    char post[POST_WIDTH];
    val::ask_text("", post, 19);
    EXPECT_EQ(std::string(post), "ok");
    EXPECT_EQ(d.output(), e2e::UNSUPPORTED_CHAR);
}

TEST(Values, NumbersOnOneLineAnswerSuccessivePrompts) {
    e2e::dialogue d("1.5 2.5\n");
    EXPECT_EQ(val::ask_float("a"), 1.5f);
    EXPECT_EQ(val::ask_float("b"), 2.5f);
    EXPECT_EQ(d.output(), "ab");  // each prompt printed, no wait between them
}

TEST(Values, CheckedIntegerUsesItsOwnMessage) {
    e2e::dialogue d("60 x\n3\n");
    auto q = val::ask_int(
        "n", [](std::int16_t v) { return v > 50 ? e2e::NOT_MORE_50.c_str() : nullptr; });
    EXPECT_EQ(q, 3);
    EXPECT_EQ(d.output(), "n" + e2e::NOT_MORE_50 + "n");
}

}  // namespace
