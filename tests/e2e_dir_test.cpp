// Listing end to end: transcripts, key waits, damaged files, encodings, gating.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dialogue/fields.h"
#include "storage/storage.h"
#include "support/dialogue.h"
#include "support/records.h"
#include "support/run.h"
#include "support/texts.h"

namespace {

using namespace e2e;

// What the listing shows of a record.
std::string block(const sp& r) { return shown(r); }

std::string blocks(const std::vector<sp>& recs, std::size_t k) {
    std::string s;
    for (std::size_t i = 0; i < k && i < recs.size(); ++i) s += block(recs[i]);
    return s;
}

std::string keys(std::size_t n) { return std::string(n, 'k'); }

TEST(Dir, OneRecordTranscript) {
    sandbox box;
    box.write("db", sp_file({sp_sample(1)}));
    auto r = run(box, open_db("db") + item(5) + KEY);
    const std::string want = shown(sp_sample(1));
    EXPECT_EQ(r.out, opened() + want);
    EXPECT_EQ(r.status, 0);
}

TEST(Dir, EmptyDatabaseShowsNothingAndWaitsForNothing) {
    sandbox box;
    box.write("db", sp_file({}));
    // Had the listing waited, the end of input would have ended the program with status 1.
    auto r = run(box, open_db("db") + item(5));
    EXPECT_EQ(r.out, opened());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(Dir, OneKeyWaitPerRecordAndTheFileUnchanged) {
    sandbox box;
    auto recs = sp_samples(3);
    std::string bytes = sp_file(recs);
    box.write("db", bytes);
    // Two listings in a row: each takes exactly its three keys, then the menu comes back.
    auto r = run(box, open_db("db") + item(5) + "abc" + item(5) + "\r" + ESC + "d");
    EXPECT_EQ(r.out, opened() + blocks(recs, 3) + blocks(recs, 3));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(box.read("db"), bytes);
}

TEST(Dir, AnArrowKeyAnswersTwoWaits) {
    sandbox box;
    auto recs = sp_samples(3);
    box.write("db", sp_file(recs));
    auto r = run(box, open_db("db") + item(5) + DOWN + KEY);
    EXPECT_EQ(r.out, opened() + blocks(recs, 3));
    EXPECT_EQ(r.status, 0) << "a third wait was left without a key";
}

TEST(Dir, TheStoredNumberIsShown) {
    sandbox box;
    std::vector<sp> recs = {sp_sample(7), sp_sample(3)};
    box.write("db", sp_file(recs));
    auto r = run(box, open_db("db") + item(5) + keys(2));
    EXPECT_NE(r.out.find(RECORD_LINE + "7" + TYP_SHOWN), std::string::npos);
    EXPECT_EQ(r.out, opened() + blocks(recs, 2));
}

// The listing of the first k records of a file's bytes.
std::string listed(const std::string& file, std::size_t k) {
    std::string s;
    for (std::size_t i = 0; i < k; ++i) {
        sp r;
        std::memcpy(&r, raw::record_at(file, static_cast<int>(i)).data(), sizeof r);
        s += block(r);
    }
    return s;
}

// Every record it may show is listed, one key wait each; a damaged file then gets its notice
// and one more key wait, and is never changed.
TEST(Dir, OddAndDamagedFiles) {
    for (const auto& f : test_files()) {
        sandbox box;
        box.write("db", f.bytes);
        auto res = run(box, open_db("db") + item(5) + keys(f.shown + (f.damaged ? 1 : 0)));
        EXPECT_EQ(res.out, opened() + listed(f.bytes, f.shown) + (f.damaged ? DAMAGED : ""))
            << f.what;
        EXPECT_EQ(res.status, 0) << f.what;
        EXPECT_EQ(box.read("db"), f.bytes) << f.what;
    }
}

TEST(Dir, StoredTextCannotReachTheTerminal) {
    sandbox box;
    sp r = sp_sample(1);
    std::memcpy(r.typ, "ABCDEFGHIJ", 10);  // no NUL in the field
    std::strcpy(r.post, "X\x1b[31mY");
    box.write("db", sp_file({r}));
    auto res = run(box, open_db("db") + item(5) + KEY);
    EXPECT_NE(res.out.find(TYP_SHOWN + "ABCDEFGHIJ" + D_SHOWN), std::string::npos);
    EXPECT_NE(res.out.find(POST_SHOWN + "X?[31mY "), std::string::npos);
    EXPECT_EQ(res.out.find('\x1b'), std::string::npos);
}

TEST(Dir, Utf8LocaleGetsTheSameTranscriptInUtf8) {
    sandbox box;
    auto recs = sp_samples(2);
    box.write("db", sp_file(recs));
    auto c = run(box, open_db("db") + item(5) + keys(2));
    auto u = run(box, open_db("db") + item(5) + keys(2), {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(u.out, to_utf8(c.out));
    EXPECT_NE(u.out.find(on_screen(RECORD_LINE) + "2"), std::string::npos);
}

TEST(Dir, GatedWhileTheNewDatabaseIsNotWritten) {
    sandbox box;
    box.write("db", sp_file(sp_samples(2)));
    auto r = run(box, new_db("db") + item(5));
    EXPECT_EQ(r.out, created());
    EXPECT_EQ(r.status, 0);  // no key was awaited
}

}  // namespace
