// Adding records end to end: the bytes of the database and of the working copy.
#include <gtest/gtest.h>

#include "storage/storage.h"
#include "support/records.h"
#include "support/run.h"
#include "support/texts.h"
#include "text/cp866.h"

namespace {

using namespace e2e;

// Stops the run at the delete count prompt, which comes before any file is opened: the end of
// input there ends the program (status 1) before the end of the program empties the working
// copy, so the test sees "test1.txt" as the operation left it.
const std::string PARK = item(4);
const std::string PARKED = DELETE_COUNT;

std::string times(int n, const std::string& s) {
    std::string r;
    while (n-- > 0) r += s;
    return r;
}

TEST(Neww, NewDatabaseWithNoRecordIsTwoZeroBytes) {
    sandbox box;
    // Parked at the edit prompt here: a delete would lock the working copy, creating it.
    auto r = run(box, new_db("n.db") + item(1) + "0\n" + item(2));
    EXPECT_EQ(r.out, created() + ADD_COUNT + EDIT_COUNT);
    EXPECT_EQ(box.read("n.db"), std::string("\0\0", 2));
    EXPECT_FALSE(box.exists("test1.txt"));  // written directly, the working copy not used
}

TEST(Neww, NewDatabaseWithTwoRecordsThenListed) {
    sandbox box;
    auto r = run(box, new_db("n.db") + item(1) + "2\n" + answers("T1", 1.25f, "P1") +
                          answers("T2", 20, "P2") + item(5) + KEY + KEY + ESC);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string db = box.read("n.db");
    ASSERT_EQ(db.size(), 210u);
    EXPECT_EQ(hex(db, 0, 2), "02 00");
    EXPECT_EQ(raw::record_at(db, 0), raw::record(1, "T1", 1.25f, "P1"));
    EXPECT_EQ(raw::record_at(db, 1), raw::record(2, "T2", 20, "P2"));
    EXPECT_EQ(hex(db, 2 + 12, 4), "00 00 A0 3F");  // d = 1.25
    // The listing shows both, in order, one per key.
    ASSERT_EQ(r.out.find(created() + ADD_COUNT + ENTRY + ENTRY), 0u);
    std::string listing = r.out.substr((created() + ADD_COUNT + ENTRY + ENTRY).size());
    EXPECT_EQ(listing.find(RECORD_LINE + "1" + TYP_SHOWN + "T1"), 0u) << listing;
    EXPECT_NE(listing.find(RECORD_LINE + "2" + TYP_SHOWN + "T2"), std::string::npos);
    EXPECT_NE(listing.find(POST_SHOWN + "P2 "), std::string::npos);
}

TEST(Neww, ThreeAddedToFive) {
    sandbox box;
    const std::string old = raw::database(5);
    box.write("db", old);
    auto r = run(box, open_db("db") + item(1) + "3\n" + answers("N006", 6, "Q006") +
                          answers("N007", 7, "Q007") + answers("N008", 8, "Q008") + PARK);
    EXPECT_EQ(r.out, opened() + ADD_COUNT + times(3, ENTRY) + PARKED);
    std::string db = box.read("db");
    ASSERT_EQ(db.size(), 834u);
    EXPECT_EQ(hex(db, 0, 2), "08 00");
    EXPECT_EQ(db.substr(2, 5 * raw::RECLEN), old.substr(2));  // the first five byte for byte
    for (int k = 6; k <= 8; ++k) {
        std::string t = "N00" + std::to_string(k), p = "Q00" + std::to_string(k);
        EXPECT_EQ(raw::record_at(db, k - 1), raw::record(k, t, static_cast<float>(k), p)) << k;
    }
    EXPECT_EQ(box.read("test1.txt"), db);  // the working copy is left equal to the database
}

TEST(Neww, NoRecordAddedRewritesTheSameBytes) {
    struct row {
        const char* what;
        std::string before, count, after;
    };
    const row rows[] = {
        {"count 0", raw::database(5), "0", raw::database(5)},
        {"a negative count", raw::database(5), "-1", raw::database(5)},
        {"the lowest count", raw::database(2), "-32768", raw::database(2)},
        {"an empty database", raw::count_word(0), "0", raw::count_word(0)},
        {"a 0-byte file is the empty database", "", "0", raw::count_word(0)},
        {"bytes after the last record are not carried", raw::database(2) + "junk", "0",
         raw::database(2)},
    };
    for (const auto& c : rows) {
        sandbox box;
        box.write("db", c.before);
        auto r = run(box, open_db("db") + item(1) + c.count + "\n" + PARK);
        EXPECT_EQ(r.out, opened() + ADD_COUNT + PARKED) << c.what;
        EXPECT_EQ(box.read("db"), c.after) << c.what;
        EXPECT_EQ(box.read("test1.txt"), c.after) << c.what;
    }
}

TEST(Neww, TheRecordThatMakes316) {
    sandbox box;
    const std::string old = raw::database(315);
    box.write("db", old);
    // Two would pass 316: refused with what is left, the rest of the line dropped, asked again.
    auto r = run(box, open_db("db") + item(1) + "2 9\n1\n" + answers("N316", 1, "Q316") + PARK);
    EXPECT_EQ(r.out, opened() + ADD_COUNT + not_more(1) + ADD_COUNT + ENTRY + PARKED);
    std::string db = box.read("db");
    ASSERT_EQ(db.size(), 32866u);
    EXPECT_EQ(hex(db, 0, 2), "3C 01");
    EXPECT_EQ(db.substr(32762), raw::record(316, "N316", 1, "Q316"));
    EXPECT_EQ(db.substr(0, 32762).substr(2), old.substr(2));
}

TEST(Neww, AFullDatabaseRefusesEveryRecordAndKeepsItsBytes) {
    sandbox box;
    const std::string old = raw::database(316);
    box.write("db", old);
    auto r = run(box, open_db("db") + item(1) + "1\n0\n" + PARK);
    EXPECT_EQ(r.out, opened() + ADD_COUNT + not_more(0) + ADD_COUNT + PARKED);
    EXPECT_EQ(box.read("db"), old);
}

TEST(Neww, TwoAdditionsInARowAfterANewName) {
    const std::string first = answers("A1", 1, "B1"), second = answers("A2", 2, "B2");
    {  // the first writes the file directly and leaves the working copy alone
        sandbox box;
        box.write("test1.txt", "keep");
        auto r = run(box, new_db("n.db") + item(1) + "1\n" + first + PARK);
        EXPECT_EQ(r.out, created() + ADD_COUNT + ENTRY + PARKED);
        EXPECT_EQ(box.read("n.db"), raw::count_word(1) + raw::record(1, "A1", 1, "B1"));
        EXPECT_EQ(box.read("test1.txt"), "keep");
    }
    sandbox box;  // the second goes through the working copy
    box.write("test1.txt", "keep");
    auto r = run(box, new_db("n.db") + item(1) + "1\n" + first + item(1) + "1\n" + second + PARK);
    EXPECT_EQ(r.out, created() + ADD_COUNT + ENTRY + ADD_COUNT + ENTRY + PARKED);
    const std::string want =
        raw::count_word(2) + raw::record(1, "A1", 1, "B1") + raw::record(2, "A2", 2, "B2");
    EXPECT_EQ(box.read("n.db"), want);
    EXPECT_EQ(box.read("test1.txt"), want);
}

TEST(Neww, ANewNameThatIsAnExistingFileReplacesIt) {
    sandbox box;
    box.write("old.db", raw::database(3));
    auto r = run(box, new_db("old.db") + item(1) + "1\n" + answers("X", 5, "Y") + ESC);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(box.read("old.db"), raw::count_word(1) + raw::record(1, "X", 5, "Y"));
}

TEST(Neww, BytesAfterATextsNulAreCarried) {
    sandbox box;
    // Record 2's texts hold leftovers after their NULs.
    const std::string r1 = raw::standard_record(0, 1);
    const std::string r2 =
        raw::record(2, std::string("ab\0XYZWVU", 9), 3, std::string("cd\0leftover-bytes!", 18));
    box.write("db", raw::count_word(2) + r1 + r2);
    auto r =
        run(box, open_db("db") + item(1) + "1\nq 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 s\n" + PARK);
    ASSERT_EQ(r.status, 1) << r.err;  // parked
    std::string db = box.read("db");
    ASSERT_EQ(db.size(), 314u);
    EXPECT_EQ(raw::record_at(db, 0), r1);
    EXPECT_EQ(raw::record_at(db, 1), r2);
    // The new record was typed into the buffer that last held record 2: what its texts do not
    // cover stays as that record left it.
    std::string n3 = raw::record_at(db, 2);
    EXPECT_EQ(n3.substr(2, 10), std::string("q\0\0XYZWVU\0", 10));
    EXPECT_EQ(n3.substr(84, 20), std::string("s\0\0leftover-bytes!\0\0", 20));
}

TEST(Neww, DamagedDatabaseIsRefusedAndNothingChanges) {
    // Every damaged file is refused alike; the sound ones are the other tests' business.
    for (const auto& f : test_files()) {
        if (!f.damaged) continue;
        sandbox box;
        box.write("db", f.bytes);
        box.write("test1.txt", f.bytes);  // a spare working copy, left alone too
        // Refused, a key, the menu again, refused again; the input ends at the second key wait.
        auto r = run(box, open_db("db") + item(1) + KEY + item(1));
        EXPECT_EQ(r.out, opened() + DAMAGED + DAMAGED) << f.what;
        EXPECT_EQ(r.err, END_OF_INPUT) << f.what;
        EXPECT_EQ(box.read("db"), f.bytes) << f.what;
        EXPECT_EQ(box.read("test1.txt"), f.bytes) << f.what;
    }
}

TEST(Neww, InputErrorsFollowTheValueRule) {
    sandbox box;
    box.write("db", raw::database(1));
    auto r = run(box, open_db("db") + item(1) + "x\n1\n" + answers("N002", 2, "Q002") + PARK);
    EXPECT_EQ(r.out, opened() + ADD_COUNT + NOT_NUMBER + ADD_COUNT + ENTRY + PARKED);
    EXPECT_EQ(box.read("db").size(), 210u);
}

}  // namespace
