// How the files are written: a new database record by record before each wait, a script's
// records in a few large writes, a rewrite that would change nothing skipped, a working copy
// this session spent emptied without a kept copy.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "storage/storage.h"
#include "support/records.h"
#include "support/run.h"
#include "support/texts.h"

namespace {

using namespace e2e;

long count(const std::vector<std::string>& lines, const std::string& a, const std::string& b = "") {
    long n = 0;
    for (const auto& l : lines)
        if (l.find(a) != std::string::npos && l.find(b) != std::string::npos) ++n;
    return n;
}

TEST(Writes, AScriptsNewRecordsLeaveInAFewLargeWrites) {
    ASSERT_TRUE(strace_available());
    sandbox box;
    std::string records;
    for (int i = 0; i < MAXREC; ++i) records += answers("T" + std::to_string(i), 1, "S");
    auto t = traced(box, new_db("n.db") + item(1) + std::to_string(MAXREC) + "\n" + records + ESC,
                    "pwrite64,write");
    EXPECT_EQ(box.read("n.db").size(), 2u + 104u * MAXREC);
    // All 316 records, and the count word after them, in one write: the whole file is a block.
    EXPECT_EQ(count(t, "pwrite64(", "n.db>"), 1);
}

// At the keyboard nothing looks different: every answered record is in the file before the
// next prompt waits.
TEST(Writes, EveryAnsweredRecordIsInTheFileBeforeTheNextPromptWaits) {
    sandbox box;
    terminal t(box, 24, 80);
    ASSERT_NE(to_menu(t, "1 n.db"), std::string::npos);
    std::size_t mark = t.screen().size();
    t.type("\r3\r");
    ASSERT_TRUE(t.wait_for(on_screen(TYP_PROMPT), PATIENCE_MS, mark));
    for (int k = 1; k <= 2; ++k) {
        mark = t.screen().size();
        std::string line = answers("R" + std::to_string(k), static_cast<float>(k), "P");
        line.back() = '\r';
        t.type(line);
        ASSERT_TRUE(t.wait_for(on_screen(TYP_PROMPT), PATIENCE_MS, mark))
            << k;  // the next record's first prompt
        std::string db = box.read("n.db");
        EXPECT_EQ(db.substr(0, 2), raw::count_word(k)) << k;
        EXPECT_EQ(db.size(), 2u + 104u * static_cast<unsigned>(k)) << k;
    }
    t.signal(SIGTERM);
    t.wait();
}

TEST(Writes, ARewriteThatWouldChangeNothingIsSkipped) {
    ASSERT_TRUE(strace_available());
    struct row {
        const char* what;
        std::string file;
        std::string answers;  // after the database is opened
        bool rewritten;
    };
    const row rows[] = {
        {"adding none", raw::database(3), item(1) + "0\n", false},
        {"deleting none", raw::database(3), item(4) + "1\n9\n", false},
        {"bytes after the last record still go", raw::database(3) + "tail", item(1) + "0\n", true},
    };
    for (const row& r : rows) {
        sandbox box;
        box.write("db", r.file);
        auto t = traced(box, open_db("db") + r.answers + ESC, "rename,fsync");
        EXPECT_EQ(count(t, "rename(") > 0, r.rewritten) << r.what;
        EXPECT_EQ(count(t, "fsync(") > 0, r.rewritten) << r.what;
        EXPECT_EQ(box.read("db"), r.rewritten ? raw::database(3) : r.file) << r.what;
        EXPECT_EQ(box.read("test1.txt"), "") << r.what;  // emptied at the end, as ever
    }
}

// A working copy this session has spent (its change is in the database) is no unfinished
// change, even once the database has moved on since: it is emptied and nothing is kept.
TEST(Writes, AWorkingCopyThisSessionSpentIsNotKept) {
    sandbox box;
    box.write("db", raw::database(2));
    auto r = run(box, open_db("db") + item(1) + "1\n" + answers("A", 1, "Q") + item(2) + "1\n1\n" +
                          answers("E", 2, "S") + ESC);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no "kept an unfinished change"
    for (const auto& e : std::filesystem::directory_iterator(box.dir))
        EXPECT_EQ(e.path().filename().string().find(KEPT_PREFIX), std::string::npos);
    EXPECT_EQ(box.read("test1.txt"), "");
}

// A working copy this session spent and someone changed since, one word of it, its length
// kept: that is no copy of ours, and it is kept before the emptying, wherever the word lies
// (among the first words, in the second block read, the last byte).
TEST(Writes, AWorkingCopyChangedSinceThisSessionSpentItIsKept) {
    const std::string db = raw::database(60);   // more than one block of the comparison
    for (long from : {10L, 4096L + 20, -1L}) {  // -1: the last byte
        sandbox box;
        box.write("db", db);
        terminal t(box, 24, 80, {"EQUIPDB_GRAPHICS=cells"});
        std::size_t mark = to_menu(t, "2 db");
        ASSERT_NE(mark, std::string::npos) << from;
        // Adding one record spends the working copy: it holds the new database.
        std::string line = answers("A", 1, "Q");
        line.back() = '\r';
        t.type("\r1\r" + line);
        ASSERT_TRUE(t.wait_for(MENU_LAST, PATIENCE_MS, t.screen().size())) << from;
        std::string copy = box.read("test1.txt");
        ASSERT_EQ(copy, box.read("db")) << from;
        const std::size_t at = from < 0 ? copy.size() - 1 : static_cast<std::size_t>(from);
        ASSERT_LT(at, copy.size());
        copy[at] = static_cast<char>(copy[at] ^ 1);
        box.write("test1.txt", copy);
        t.type(ESC);
        EXPECT_EQ(t.wait(), 0) << from;
        std::vector<std::string> kept;
        for (const auto& e : std::filesystem::directory_iterator(box.dir))
            if (e.path().filename().string().starts_with(KEPT_PREFIX))
                kept.push_back(box.read(e.path().filename().string()));
        ASSERT_EQ(kept.size(), 1u) << from;
        EXPECT_EQ(kept[0], copy) << from;
        EXPECT_EQ(box.read("test1.txt"), "") << from;
    }
}

}  // namespace
