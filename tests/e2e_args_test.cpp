// The program's arguments, and how it ends when its input runs out or a signal comes.
#include <gtest/gtest.h>
#include <signal.h>

#include "support/run.h"

namespace {

TEST(Args, HelpAndVersionGoToStdout) {
    e2e::sandbox box;
    auto h = e2e::run(box, "", {}, {"--help"});
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out.rfind("usage: equipdb", 0), 0u);
    EXPECT_EQ(h.err, "");
    auto v = e2e::run(box, "", {}, {"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "equipdb " EQUIPDB_VERSION "\n");
}

TEST(Args, AnyOtherArgumentIsAUsageError) {
    e2e::sandbox box;
    for (const char* a : {"-x", "db.bin", "--help=1"}) {
        auto r = e2e::run(box, "", {}, {a});
        EXPECT_EQ(r.status, 2) << a;
        EXPECT_EQ(r.out, "") << a;
        EXPECT_NE(r.err.find("usage: equipdb"), std::string::npos) << a;
    }
    auto two = e2e::run(box, "", {}, {"--help", "--version"});
    EXPECT_EQ(two.status, 2);
    EXPECT_TRUE(std::filesystem::is_empty(box.dir));  // nothing was started
}

TEST(EndOfInput, AtTheFirstKeyEndsWithStatusOne) {
    e2e::sandbox box;
    auto r = e2e::run(box, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "equipdb: end of input\n");
    EXPECT_TRUE(std::filesystem::is_empty(box.dir));
}

TEST(EndOfInput, InTheMiddleOfTheDialogueLeavesFilesAlone) {
    e2e::sandbox box;
    box.write("test1.txt", "keep");
    auto r = e2e::run(box, "k1\n");  // the title key, then the answer 1, then nothing
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "equipdb: end of input\n");
    EXPECT_EQ(box.read("test1.txt"), "keep");
}

// On a terminal: a signal while the program waits leaves the terminal as it was.
TEST(Terminal, SigtermAtAKeyWaitRestoresTheModes) {
    e2e::sandbox box;
    e2e::terminal t(box, 24, 80);
    ASSERT_TRUE(t.wait_for("\x1b[?1049h"));  // the title page is up
    t.signal(SIGTERM);
    EXPECT_EQ(t.wait(), -SIGTERM);
    EXPECT_TRUE(e2e::same_modes(t.modes(), t.start_modes()));
    EXPECT_NE(t.screen().find("\x1b[?1049l"), std::string::npos);  // back on the normal screen
}

TEST(Terminal, CtrlZThenContinueRestoresAndReturns) {
    e2e::sandbox box;
    e2e::terminal t(box, 24, 80);
    ASSERT_TRUE(t.wait_for("\x1b[?1049h"));
    t.type("\x1a");  // Ctrl-Z
    ASSERT_TRUE(t.stopped());
    EXPECT_TRUE(e2e::same_modes(t.modes(), t.start_modes()));  // the shell gets its terminal back
    std::size_t before = t.screen().size();
    t.signal(SIGCONT);
    // Back in its mode, the page drawn again.
    EXPECT_TRUE(t.wait_for("\x1b[?1049h", e2e::PATIENCE_MS, before));
    EXPECT_FALSE(e2e::same_modes(t.modes(), t.start_modes()));
    t.signal(SIGTERM);
    EXPECT_EQ(t.wait(), -SIGTERM);
    EXPECT_TRUE(e2e::same_modes(t.modes(), t.start_modes()));
}

}  // namespace
