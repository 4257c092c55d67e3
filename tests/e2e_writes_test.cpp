// How the files are written: a new database record by record before each wait, a script's
// records in a few large writes, a rewrite that would change nothing skipped, calls that a
// signal interrupts made again, a database whose metadata cannot be read left alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "storage/storage.h"
#include "support/dialogue.h"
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
    ASSERT_TRUE(t.wait_for("тип", 5000, mark));
    for (int k = 1; k <= 2; ++k) {
        mark = t.screen().size();
        std::string line = answers("R" + std::to_string(k), static_cast<float>(k), "P");
        line.back() = '\r';
        t.type(line);
        ASSERT_TRUE(t.wait_for("тип", 5000, mark)) << k;  // the next record's first prompt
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
        EXPECT_EQ(e.path().filename().string().find("unfinished"), std::string::npos);
    EXPECT_EQ(box.read("test1.txt"), "");
}

// ---- in-process: the file layer's own calls ------------------------------------------------
struct Calls : ::testing::Test {
    sandbox box;
    char cwd[4096] = {};
    void SetUp() override {
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        ASSERT_EQ(::chdir(box.dir.c_str()), 0);
        box.write("db", raw::database(3));
        box.write("test1.txt", raw::database(5));
        std::strcpy(filename, "db");
    }
    void TearDown() override {
        fio::clear_injection();
        close_or_fail(pf);
        close_or_fail(pf1);
        ASSERT_EQ(::chdir(cwd), 0);
    }
};

// A signal that interrupts one of these before it did anything is no failure: the call is made
// again (a close or an fsync never is).
TEST_F(Calls, CallsASignalInterruptsAreMadeAgain) {
    for (fio::call c : {fio::call::open, fio::call::rename, fio::call::chmod, fio::call::chown,
                        fio::call::readlink, fio::call::stat, fio::call::read, fio::call::write}) {
        box.write("db", raw::database(3));
        pf = open_or_fail(filename, "r+", "fack3");
        pf1 = open_or_fail(WORKCOPY, "r+", "fack2");
        fio::inject(c, 1, EINTR);
        copyback("fack");
        fio::clear_injection();
        EXPECT_EQ(box.read("db"), raw::database(5)) << static_cast<int>(c);
        close_or_fail(pf1);
    }
}

// A directory that is there but cannot be opened to lock is no reason to change the database
// unlocked: the operation fails before its first prompt.
TEST_F(Calls, ADirectoryThatCannotBeLockedStopsTheChange) {
    dialogue d("");
    fio::inject(fio::call::open, 1, EACCES);
    EXPECT_EXIT(exclusive(false, true, "fack"), ::testing::ExitedWithCode(1),
                "^equipdb: cannot lock the directory of db: Permission denied\n$");
}

TEST_F(Calls, ADatabaseThatCannotBeLookedAtIsNotRewritten) {
    ASSERT_EQ(::chmod(box.at("db").c_str(), 0600), 0);
    dialogue d("");
    pf = open_or_fail(filename, "r+", "fack3");
    pf1 = open_or_fail(WORKCOPY, "r+", "fack2");
    // The rewrite's look at the database: its mode and owner would be lost with it.
    fio::inject(fio::call::stat, 3, EACCES);
    EXPECT_EXIT(copyback("fack"), ::testing::ExitedWithCode(1),
                "^equipdb: cannot look at db: Permission denied\n$");
    fio::clear_injection();
    EXPECT_EQ(box.read("db"), raw::database(3));
    struct stat sb {};
    ::stat(box.at("db").c_str(), &sb);
    EXPECT_EQ(sb.st_mode & 07777, 0600u);
}

}  // namespace
