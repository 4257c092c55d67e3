// Deleting records end to end: the bytes of the database and of the working copy.
#include <gtest/gtest.h>

#include <vector>

#include "storage/storage.h"
#include "support/records.h"
#include "support/run.h"
#include "support/texts.h"
#include "text/cp866.h"

namespace {

using namespace e2e;

// Ends the run at the next delete count prompt, before any file is opened, so the working
// copy is seen as the deletion left it (the end of the program would empty it).
const std::string PARK = item(4);

// The database of four standard records with only the records `kept` (indices) left.
std::string kept_of_four(const std::vector<int>& kept) {
    std::string d = raw::count_word(static_cast<int>(kept.size()));
    for (std::size_t w = 0; w < kept.size(); ++w)
        d += raw::standard_record(kept[w], static_cast<int>(w) + 1);
    return d;
}

std::string asked(int numbers) {
    std::string s = DELETE_COUNT;
    for (int i = 0; i < numbers; ++i) s += DELETE_NUMBER;
    return s;
}

TEST(Delet, RecordTwoOfFour) {
    sandbox box;
    const std::string old = raw::database(4);
    box.write("db", old);
    auto r = run(box, open_db("db") + item(4) + "1\n2\n" + PARK);
    EXPECT_EQ(r.out, opened() + asked(1) + DELETE_COUNT);
    std::string db = box.read("db");
    ASSERT_EQ(db.size(), 314u);
    EXPECT_EQ(hex(db, 0, 2), "03 00");
    const int former[] = {0, 2, 3};
    for (int w = 0; w < 3; ++w) {
        EXPECT_EQ(hex(db, 2 + raw::RECLEN * w, 2), hex(raw::count_word(w + 1)));  // renumbered
        EXPECT_EQ(raw::record_at(db, w).substr(2), raw::record_at(old, former[w]).substr(2))
            << w;  // the rest as it was
    }
    EXPECT_EQ(box.read("test1.txt"), db);
}

TEST(Delet, WhichRecordsGo) {
    struct row {
        const char* what;
        std::string answers;
        int numbers;
        std::vector<int> kept;
    };
    std::string fifty = "50\n";
    for (int k = 1; k <= 50; ++k) fifty += std::to_string(k) + "\n";
    const row rows[] = {
        {"every record", "4\n1\n2\n3\n4\n", 4, {}},
        {"count 0", "0\n", 0, {0, 1, 2, 3}},
        {"a negative count", "-1\n", 0, {0, 1, 2, 3}},
        {"numbers that name no record", "3\n0\n-1\n5\n", 3, {0, 1, 2, 3}},
        {"a number twice", "2\n3\n3\n", 2, {0, 1, 3}},
        {"the order does not matter", "2\n4\n1\n", 2, {1, 2}},
        {"numbers on one line", "2 1 4\n", 2, {1, 2}},
        {"fifty numbers", fifty, 50, {}},
        {"51 refused, then 1", "51 7\n1\n2\n", -1, {0, 2, 3}},
        {"not a number", "x\n1\ny\n1\n", -2, {1, 2, 3}},
    };
    for (const auto& c : rows) {
        sandbox box;
        box.write("db", raw::database(4));
        auto r = run(box, open_db("db") + item(4) + c.answers + PARK);
        std::string want = c.numbers >= 0 ? asked(c.numbers)
                           : c.numbers == -1
                               ? DELETE_COUNT + NOT_MORE_50 + asked(1)
                               : DELETE_COUNT + NOT_NUMBER + asked(1) + NOT_NUMBER + DELETE_NUMBER;
        EXPECT_EQ(r.out, opened() + want + DELETE_COUNT) << c.what;
        EXPECT_EQ(box.read("db"), kept_of_four(c.kept)) << c.what;
        EXPECT_EQ(box.read("test1.txt"), kept_of_four(c.kept)) << c.what;
    }
}

TEST(Delet, AZeroByteDatabaseBecomesTheEmptyOne) {
    sandbox box;
    box.write("db", "");
    auto r = run(box, open_db("db") + item(4) + "1\n1\n" + ESC);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(box.read("db"), raw::count_word(0));
}

TEST(Delet, DamagedDatabaseIsRefusedAndNothingChanges) {
    // Every damaged file is refused alike; the sound ones are the other tests' business.
    for (const auto& f : test_files()) {
        if (!f.damaged) continue;
        sandbox box;
        box.write("db", f.bytes);
        box.write("test1.txt", f.bytes);  // a spare working copy, left alone too
        // The whole dialogue, refused, a key, the menu; again; the input ends at the key wait.
        auto r = run(box, open_db("db") + item(4) + "1\n1\n" + KEY + item(4) + "0\n");
        EXPECT_EQ(r.out, opened() + asked(1) + DAMAGED + asked(0) + DAMAGED) << f.what;
        EXPECT_EQ(r.err, END_OF_INPUT) << f.what;
        EXPECT_EQ(box.read("db"), f.bytes) << f.what;
        EXPECT_EQ(box.read("test1.txt"), f.bytes) << f.what;
    }
}

TEST(Delet, ShutWhileANewDatabaseIsUnwrittenActingAfterNew) {
    sandbox box;
    auto r = run(box, new_db("n.db") + item(4) + item(1) + "2\n" + answers("A1", 1, "B1") +
                          answers("A2", 2, "B2") + item(4) + "1\n1\n" + PARK);
    // The first "delete" printed nothing; the second ran.
    EXPECT_EQ(r.out, created() + ADD_COUNT + ENTRY + ENTRY + asked(1) + DELETE_COUNT);
    EXPECT_EQ(box.read("n.db"), raw::count_word(1) + raw::record(1, "A2", 2, "B2"));
}

}  // namespace
