// Crash safety for real: the program is killed with SIGKILL at every write, fsync and rename
// of an operation on a 300-record database, and each time the database must hold exactly its
// whole old or its whole new content; a crash it catches itself leaves no temporary file.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/records.h"
#include "support/run.h"
#include "support/texts.h"
#include "support/workers.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

struct operation {
    std::string old, neu, input;
};

// What a run killed at the n-th call left: 'o' the old content, 'n' the new, 'e' a run that
// ended by itself with the new content, anything else a fault (with a note).
std::string one(const operation& op, const std::string& sys, long n) {
    sandbox box;
    box.write("db", op.old);
    // Only the swept call is traced and counted.
    auto r = run(box, op.input, {}, {},
                 {"strace", "-f", "-o", "/dev/null", "-e", "trace=" + sys,
                  "--inject=" + sys + ":signal=SIGKILL:when=" + std::to_string(n)});
    std::string db = box.read("db");
    for (const auto& e : fs::directory_iterator(box.dir)) {
        std::string f = e.path().filename().string();
        bool temp = f.rfind(".db.equipdb-", 0) == 0 && f.size() == 18;
        if (f != "db" && f != "test1.txt" && !(temp && r.signal == SIGKILL))
            return "stray file " + f;
    }
    if (r.signal == SIGKILL) return db == op.old ? "o" : db == op.neu ? "n" : "partial database";
    if (r.status != 0) return "status " + std::to_string(r.status) + ": " + r.err;
    return db == op.neu ? "e" : "ended with the wrong content";
}

// The most calls of one kind an operation is swept over: far more than any makes.
constexpr std::size_t MOST_CALLS = 5000;

// n = 1, 2, ... until a run ends by itself; the runs are independent, so a few processes share
// them out. Returns the outcome of each n at index n - 1.
std::vector<std::string> sweep(const operation& op, const std::string& sys) {
    return in_workers(
        MOST_CALLS, [&](std::size_t k) { return one(op, sys, static_cast<long>(k) + 1); },
        // ended by itself, or a fault to report
        [](const std::string& o) { return o != "o" && o != "n"; });
}

// Every n up to the first run that ended by itself; returns how many old and new outcomes.
std::pair<int, int> check(const std::vector<std::string>& runs, const std::string& sys,
                          bool ordered) {
    int olds = 0, news = 0;
    std::size_t n = 1;
    for (; n <= runs.size() && runs[n - 1] != "e"; ++n) {
        const std::string& o = runs[n - 1];
        if (o == "not run") {  // its worker stopped at a fault, reported above
            ADD_FAILURE() << sys << " #" << n << " was not run";
            break;
        }
        EXPECT_TRUE(o == "o" || o == "n") << sys << " #" << n << ": " << o;
        if (o == "o") {
            ++olds;
            // Once the new content is in place it stays; the order of these calls is fixed.
            if (ordered) {
                EXPECT_EQ(news, 0) << sys << " #" << n << ": old content after new";
            }
        }
        if (o == "n") ++news;
    }
    EXPECT_LE(n, runs.size()) << sys << ": no run ended by itself after #" << n - 1;
    return {olds, news};
}

operation addition() {
    operation op;
    op.old = raw::database(300);
    op.neu = raw::count_word(301) + op.old.substr(2) + raw::record(301, "N301", 1, "Q301");
    op.input = open_db("db") + item(1) + "1\n" + answers("N301", 1, "Q301") + ESC;
    return op;
}

operation deletion() {
    operation op;
    op.old = raw::database(300);
    op.neu = raw::count_word(299);
    for (int i = 1; i < 300; ++i)
        op.neu += raw::standard_record(i, i);  // the first gone, all renumbered
    op.input = open_db("db") + item(4) + "1\n1\n" + ESC;
    return op;
}

void crash_at_every_call(const operation& op) {
    ASSERT_TRUE(strace_available());
    {  // untraced, the operation gives the new content
        sandbox box;
        box.write("db", op.old);
        ASSERT_EQ(run(box, op.input).status, 0);
        ASSERT_EQ(box.read("db"), op.neu);
    }
    auto w = check(sweep(op, "pwrite64"), "pwrite64", true);
    // Each file goes out in one write, both before the rename (the old content still in place):
    // the working copy's first, whole before anything of the database is touched, then the
    // new copy's.
    EXPECT_EQ(w, std::make_pair(2, 0));
    auto s = check(sweep(op, "fsync"), "fsync", true);
    EXPECT_EQ(s, std::make_pair(1, 1));  // the new copy's fsync, then the directory's
    auto r = check(sweep(op, "rename"), "rename", true);
    EXPECT_EQ(r, std::make_pair(1, 0));
    // The console's writes come and go with how the input arrives, so only old-or-new is asked.
    auto c = check(sweep(op, "write"), "write", false);
    EXPECT_GT(c.first + c.second, 0);
}

TEST(Crash, AnAdditionToA300RecordDatabase) { crash_at_every_call(addition()); }

// A crash the program catches (not SIGKILL) in the middle of a rewrite removes the temporary
// file it was making before it ends: nothing is left beside the database.
TEST(Crash, ACaughtCrashInARewriteLeavesNoTemporaryFile) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers report a crash themselves";
#endif
    ASSERT_TRUE(strace_available());
    const operation op = addition();
    // The new copy's write, and its fsync: the temporary file is there at both.
    for (const auto& [sys, when] : {std::pair{"pwrite64", 2}, std::pair{"fsync", 1}}) {
        sandbox box;
        box.write("db", op.old);
        auto r =
            run(box, op.input, {}, {},
                {"strace", "-f", "-o", "/dev/null", "-e", std::string("trace=") + sys,
                 std::string("--inject=") + sys + ":signal=SIGSEGV:when=" + std::to_string(when)});
        EXPECT_EQ(r.signal, SIGSEGV) << sys;
        for (const auto& e : fs::directory_iterator(box.dir)) {
            std::string f = e.path().filename().string();
            EXPECT_TRUE(f == "db" || f == "test1.txt") << sys << ": " << f << " left";
        }
        EXPECT_EQ(box.read("db"), op.old) << sys;
    }
}

TEST(Crash, ADeletionFromA300RecordDatabase) { crash_at_every_call(deletion()); }

}  // namespace
