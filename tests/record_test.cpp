// The record's layout is the file format: every offset is checked against the bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "storage/fields.h"
#include "storage/storage.h"

namespace {

struct field_at {
    const char* name;
    std::size_t offset, width;
};

TEST(Record, FieldsLieAtTheirOffsets) {
    sp r{};
    auto at = [&](const void* p) {
        return static_cast<std::size_t>(static_cast<const char*>(p) -
                                        reinterpret_cast<const char*>(&r));
    };
    const field_at rows[] = {
        {"n", at(&r.n), sizeof r.n}, {"typ", at(r.typ), sizeof r.typ},
        {"d", at(&r.d), sizeof r.d}, {"v", at(r.v), sizeof r.v},
        {"kl", at(&r.kl), 4},        {"pot", at(&r.pot), 4},
        {"t1", at(&r.t1), 4},        {"t2", at(&r.t2), 4},
        {"g1", at(&r.g1), 4},        {"g2", at(&r.g2), 4},
        {"mas", at(&r.mas), 4},      {"post", at(r.post), sizeof r.post},
    };
    const field_at want[] = {{"n", 0, 2},   {"typ", 2, 10}, {"d", 12, 4},   {"v", 16, 40},
                             {"kl", 56, 4}, {"pot", 60, 4}, {"t1", 64, 4},  {"t2", 68, 4},
                             {"g1", 72, 4}, {"g2", 76, 4},  {"mas", 80, 4}, {"post", 84, 20}};
    for (std::size_t k = 0; k < std::size(want); ++k) {
        EXPECT_EQ(rows[k].offset, want[k].offset) << want[k].name;
        EXPECT_EQ(rows[k].width, want[k].width) << want[k].name;
    }
    EXPECT_EQ(at(&r.v[9]), 16u + 4 * 9);
    EXPECT_EQ(sizeof(sp), 104u);
}

TEST(Record, ValuesHaveTheirFileBytes) {
    sp r{};
    r.n = 300;
    r.d = 1.25f;
    unsigned char b[sizeof r];
    std::memcpy(b, &r, sizeof r);
    EXPECT_EQ(b[0], 0x2C);  // 300 = 0x012C, little-endian
    EXPECT_EQ(b[1], 0x01);
    const unsigned char f125[] = {0x00, 0x00, 0xA0, 0x3F};
    EXPECT_EQ(std::memcmp(b + 12, f125, 4), 0);
}

TEST(Record, SpeedPointsAreTheSeries) {
    const float want[] = {1.25f, 1.6f, 2, 2.5f, 3.2f, 4, 5, 6, 8, 10};
    for (int i = 0; i < NSPEEDS; ++i) EXPECT_EQ(vc[i], want[i]);
}

TEST(Record, TextStopsAtNulOrWidth) {
    char typ[TYP_WIDTH] = {'A', 'B', 0, 'X', 'X'};
    EXPECT_EQ(field_text(typ, TYP_WIDTH), "AB");
    char full[TYP_WIDTH];
    std::memset(full, 'Z', sizeof full);  // no NUL at all: the width ends it
    EXPECT_EQ(field_text(full, TYP_WIDTH), std::string(10, 'Z'));
}

}  // namespace
