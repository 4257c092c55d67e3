// The field texts byte for byte, and reading a record's fields through the real prompts.
#include "dialogue/fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "storage/storage.h"
#include "support/dialogue.h"
#include "support/records.h"
#include "support/texts.h"
#include "term/console.h"
#include "text/cp866.h"
#include "text/text.h"

namespace {

// A record whose every number tells its field apart.
const sp SAMPLE = e2e::sp_record(7, [](sp& r) {
    std::strcpy(r.typ, "AB1");
    r.d = 12.5f;
    for (int i = 0; i < NSPEEDS; ++i) r.v[i] = static_cast<float>(i) + 0.5f;
    r.kl = 1;
    r.pot = 2;
    r.t1 = -3;
    r.t2 = 4;
    r.g1 = 5;
    r.g2 = 6;
    r.mas = 7;
    std::strcpy(r.post, "SUP");
});

TEST(Fields, EntryPrompts) {
    ASSERT_EQ(e2e::ENTRY_PROMPTS.size(), static_cast<std::size_t>(NFIELDS));
    for (int row = 0; row < NFIELDS; ++row)
        EXPECT_EQ(entry_prompt(row), e2e::ENTRY_PROMPTS[static_cast<std::size_t>(row)]) << row;
}

// The speed texts are made from vc at compile time: each is what printf's "%4.2f" makes of it.
TEST(Fields, SpeedPointsShowAsPrintfShowsThem) {
    for (int i = 0; i < NSPEEDS; ++i) {
        char want[32];
        std::snprintf(want, sizeof want, "v=%4.2f ", static_cast<double>(vc[i]));
        EXPECT_NE(std::string(entry_prompt(2 + i)).find(want), std::string::npos) << want;
    }
}

TEST(Fields, EditPromptsShowTheCurrentValues) {
    st = SAMPLE;
    std::string all;
    for (int row = 0; row < NFIELDS; ++row) all += edit_prompt(row);
    EXPECT_EQ(all, e2e::edit_prompts_of(SAMPLE));
}

// What editing a record writes, in either encoding: its prompts as put would convert them,
// a stored text among them converted as it reads in the prompt (a Cyrillic type here).
TEST(Fields, EditingWritesItsPromptsInTheScreensEncoding) {
    sp r = SAMPLE;
    std::strcpy(r.typ, "\x92\x88\x8f");  // CP866 for the Cyrillic "TIP"
    const bool was = text::utf8();
    for (bool utf8 : {true, false}) {
        text::set_utf8(utf8);
        sp answers = r;
        std::strcpy(answers.typ, "T");  // typed in ASCII, so that the input is the same in both
        e2e::dialogue d(e2e::answers(answers));
        st = r;
        edit_record();
        const std::string cp = e2e::edit_prompts_of(r);
        std::string want = cp;
        if (utf8) {
            std::string b(cp.size() * text::UTF8_MAX + 1, '\0');
            want.assign(b.data(), text::to_utf8(cp.data(), cp.size(), b.data(), b.size()));
        }
        EXPECT_EQ(d.output(), want) << (utf8 ? "UTF-8" : "CP866");
        EXPECT_STREQ(st.typ, "T");
        EXPECT_EQ(st.mas, r.mas);
    }
    text::set_utf8(was);
}

TEST(Fields, DisplayLines) {
    e2e::dialogue d("");
    st = SAMPLE;
    show_record();
    EXPECT_EQ(d.output(), e2e::shown(SAMPLE));
}

TEST(Fields, StoredTextIsShownSafely) {
    e2e::dialogue d("");
    st = SAMPLE;
    std::memcpy(st.typ, "ABCDEFGHIJ", 10);  // no NUL: the width ends it
    std::strcpy(st.post, "X\x1b[2JY\x7f");  // control bytes become '?'
    show_line(TYP_ROW);
    show_line(POST_ROW);
    EXPECT_EQ(d.output(), e2e::TYP_SHOWN + "ABCDEFGHIJ" + e2e::POST_SHOWN + "X?[2JY? ");
}

TEST(Fields, NonFiniteNumbersPrintAsCDoes) {
    e2e::dialogue d("");
    st = SAMPLE;
    st.d = std::numeric_limits<float>::infinity();
    st.kl = -std::numeric_limits<float>::infinity();
    show_line(1);
    show_line(12);
    EXPECT_EQ(d.output(), e2e::D_SHOWN + "inf " + e2e::KL_SHOWN + "-inf");
}

// ---- reading a record ---------------------------------------------------------------------

TEST(FieldReading, TwoNumbersOnOneLineAnswerTwoPrompts) {
    e2e::dialogue d("T 3 4\n");
    st = sp{};
    read_field(entry_prompt(0), 0, st);
    read_field(entry_prompt(1), 1, st);
    read_field(entry_prompt(2), 2, st);
    EXPECT_EQ(st.d, 3);
    EXPECT_EQ(st.v[0], 4);
    EXPECT_EQ(d.output(), e2e::TYP_PROMPT + e2e::D_PROMPT + e2e::SPEED_PROMPT + "1.25 ");
}

TEST(FieldReading, AWholeRecordWithATwoWordSupplierAndEmptyLines) {
    // 9 characters fill typ; the supplier's second word is left for the next prompt.
    std::string in = "ABCDEFGHI\n\n1 2 3 4 5 6 7 8 9 10 11\n\n12 13 14 15 16 17 18\nMy Supplier\n";
    e2e::dialogue d(in);
    st = sp{};
    enter_record();
    EXPECT_STREQ(st.typ, "ABCDEFGHI");
    EXPECT_EQ(st.typ[9], '\0');
    EXPECT_EQ(st.d, 1);
    EXPECT_EQ(st.v[9], 11);
    EXPECT_EQ(st.mas, 18);
    EXPECT_STREQ(st.post, "My");
    EXPECT_EQ(con::token().text, "Supplier");
}

TEST(FieldReading, NineteenCharacterSupplierIsStoredWhole) {
    e2e::dialogue d("SUPPLIER-NINETEEN19\n");
    read_field(entry_prompt(POST_ROW), POST_ROW, st);
    EXPECT_EQ(std::string(st.post), "SUPPLIER-NINETEEN19");
    EXPECT_EQ(st.post[19], '\0');
}

TEST(FieldReading, TenCharacterTypeIsRefusedAndAskedAgain) {
    e2e::dialogue d("ABCDEFGHIJ 5\nABC\n");
    read_field(entry_prompt(TYP_ROW), TYP_ROW, st);
    EXPECT_STREQ(st.typ, "ABC");
    EXPECT_EQ(d.output(), e2e::TYP_PROMPT + e2e::too_long(9) + e2e::TYP_PROMPT);
}

TEST(FieldReading, BadNumberBringsBackTheSameFieldsPrompt) {
    e2e::dialogue d("x1 99\n2.5\n");
    read_field(entry_prompt(3), 3, st);
    EXPECT_EQ(st.v[1], 2.5f);
    const std::string p = e2e::SPEED_PROMPT + "1.60 ";
    EXPECT_EQ(d.output(), p + e2e::NOT_NUMBER + p);
}

}  // namespace
