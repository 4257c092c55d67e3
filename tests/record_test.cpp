// The record's layout is the file format: records through the program's accesses against
// bytes laid out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "dialogue/fields.h"
#include "storage/storage.h"
#include "support/records.h"
#include "support/run.h"
#include "support/texts.h"
#include "text/cp866.h"

namespace {

// A record with every field set by its name: the numbers are first, first + 1, ... in file
// order (d, v[0] .. v[9], kl, pot, t1, t2, g1, g2, mas), as raw::record lays them out.
sp by_name(int n, const char* typ, float first, const char* post) {
    sp r{};
    r.n = static_cast<std::int16_t>(n);
    std::strcpy(r.typ, typ);
    r.d = first;
    for (int i = 0; i < NSPEEDS; ++i) r.v[i] = first + 1 + static_cast<float>(i);
    r.kl = first + 11;
    r.pot = first + 12;
    r.t1 = first + 13;
    r.t2 = first + 14;
    r.g1 = first + 15;
    r.g2 = first + 16;
    r.mas = first + 17;
    std::strcpy(r.post, post);
    return r;
}

struct sample {
    int n;
    const char* typ;
    float first;
    const char* post;
};

// clang-format off
const sample SAMPLES[] = {
    {1,      "T",         0.5f,    "P"},
    {300,    "ABCDEFGHI", -20.25f, "SUPPLIER-NINETEEN19"},  // a number past one byte; full texts
    {-2,     "Жук"_866,   1e6f,    "Завод"_866},            // a negative number; CP866 texts
};
// clang-format on

// The bytes the program's own accesses write are the file format as laid out by hand, record
// after record: a field at a wrong offset, or of a wrong width, would show here.
TEST(Record, WrittenThroughTheAccessesItIsTheFileFormat) {
    e2e::sandbox box;
    fio::stream* f = fio::fopen(box.at("db").c_str(), "w+");
    ASSERT_NE(f, nullptr);
    wrcount(f, static_cast<std::int16_t>(std::size(SAMPLES)));
    for (std::size_t i = 0; i < std::size(SAMPLES); ++i) {
        const sample& s = SAMPLES[i];
        st = by_name(s.n, s.typ, s.first, s.post);
        wrrec(f, static_cast<int>(i));
    }
    fio::fclose(f);
    const std::string file = box.read("db");
    ASSERT_EQ(file.size(), 2 + std::size(SAMPLES) * e2e::raw::RECLEN);
    EXPECT_EQ(e2e::hex(file, 0, 2),
              e2e::hex(e2e::raw::count_word(static_cast<int>(std::size(SAMPLES)))));
    for (std::size_t i = 0; i < std::size(SAMPLES); ++i) {
        const sample& s = SAMPLES[i];
        EXPECT_EQ(e2e::hex(e2e::raw::record_at(file, static_cast<int>(i))),
                  e2e::hex(e2e::raw::record(s.n, s.typ, s.first, s.post)))
            << "record " << i;
    }
}

// And bytes laid out by hand read back into the fields of their names.
TEST(Record, ReadThroughTheAccessesEachFieldHasItsBytes) {
    e2e::sandbox box;
    std::string file = e2e::raw::count_word(static_cast<int>(std::size(SAMPLES)));
    for (const sample& s : SAMPLES) file += e2e::raw::record(s.n, s.typ, s.first, s.post);
    box.write("db", file);
    fio::stream* f = fio::fopen(box.at("db").c_str(), "r+");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(rdcount(f), static_cast<std::int16_t>(std::size(SAMPLES)));
    for (std::size_t i = 0; i < std::size(SAMPLES); ++i) {
        const sample& s = SAMPLES[i];
        SCOPED_TRACE(s.n);
        ASSERT_TRUE(rdrec(f, static_cast<int>(i)));
        EXPECT_EQ(st.n, s.n);
        EXPECT_EQ(field_text(st.typ, TYP_WIDTH), s.typ);
        EXPECT_EQ(field_text(st.post, POST_WIDTH), s.post);
        const char* names[] = {"d",    "v[0]", "v[1]", "v[2]", "v[3]", "v[4]",
                               "v[5]", "v[6]", "v[7]", "v[8]", "v[9]", "kl",
                               "pot",  "t1",   "t2",   "g1",   "g2",   "mas"};
        const float got[] = {st.d,    st.v[0], st.v[1], st.v[2], st.v[3], st.v[4],
                             st.v[5], st.v[6], st.v[7], st.v[8], st.v[9], st.kl,
                             st.pot,  st.t1,   st.t2,   st.g1,   st.g2,   st.mas};
        for (std::size_t k = 0; k < std::size(got); ++k)
            EXPECT_EQ(got[k], s.first + static_cast<float>(k)) << names[k];
    }
    fio::fclose(f);
}

// The bytes of a count and of two fields, written out here: the struct's layout is held by the
// compiler, the file's bytes only by the writing accesses.
TEST(Record, ValuesHaveTheirFileBytes) {
    e2e::sandbox box;
    fio::stream* f = fio::fopen(box.at("db").c_str(), "w+");
    ASSERT_NE(f, nullptr);
    st = sp{};
    st.n = 300;
    st.d = 1.25f;
    wrcount(f, 300);
    wrrec(f, 0);
    fio::fclose(f);
    const std::string file = box.read("db");
    ASSERT_EQ(file.size(), 2 + e2e::raw::RECLEN);
    EXPECT_EQ(e2e::hex(file, 0, 2), "2C 01");         // the count 300 = 0x012C, little-endian
    EXPECT_EQ(e2e::hex(file, 2, 2), "2C 01");         // the record's n
    EXPECT_EQ(e2e::hex(file, 14, 4), "00 00 A0 3F");  // d = 1.25 as a little-endian float
}

// The speed points are the series as the prompts print it ("%4.2f" of vc), and each speed row
// names the point its field belongs to: the prompts print their own table of the points.
TEST(Record, SpeedPointsAreTheSeries) {
    sp r{};
    for (int i = 0; i < NSPEEDS; ++i) {
        const std::string want = e2e::SPEED_POINTS[static_cast<std::size_t>(i)];
        char printed[16];
        std::snprintf(printed, sizeof printed, "%4.2f", static_cast<double>(vc[i]));
        EXPECT_EQ(printed, want) << i;
        const int row = 2 + i;
        EXPECT_EQ(number_of(r, row), &r.v[i]) << i;
        EXPECT_EQ(entry_prompt(row), e2e::SPEED_PROMPT + want + " ") << i;
    }
}

TEST(Record, TextStopsAtNulOrWidth) {
    char typ[TYP_WIDTH] = {'A', 'B', 0, 'X', 'X'};
    EXPECT_EQ(field_text(typ, TYP_WIDTH), "AB");
    char full[TYP_WIDTH];
    std::memset(full, 'Z', sizeof full);  // no NUL at all: the width ends it
    EXPECT_EQ(field_text(full, TYP_WIDTH), std::string(10, 'Z'));
}

}  // namespace
