// Every way a signal can end the program, on a terminal: at the menu and in the middle of a
// rewrite the terminal comes back as it was, and nothing half-made is left in the directory.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/records.h"
#include "support/run.h"
#include "support/texts.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// Every catchable signal whose default action ends a program.
std::vector<int> ending_signals() {
    return {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGUSR1,   SIGUSR2,  SIGALRM, SIGVTALRM,
            SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT, SIGRTMIN, SIGRTMAX};
}

bool left_temp(const sandbox& box) {
    for (const auto& e : fs::directory_iterator(box.dir))
        if (e.path().filename().string().find(".equipdb-") != std::string::npos) return true;
    return false;
}

TEST(Signals, EachEndingSignalAtTheMenuPutsTheTerminalBack) {
    for (int sig : ending_signals()) {
        sandbox box;
        terminal t(box, 24, 80);
        std::size_t mark = to_menu(t, "1 a.db");
        ASSERT_NE(mark, std::string::npos) << sig;
        t.signal(sig);
        EXPECT_EQ(t.wait(), -sig) << "a shell sees 128 + " << sig;
        const std::string after = t.screen().substr(mark);
        EXPECT_NE(after.find("\x1b[?1049l"), std::string::npos) << sig;  // the normal screen
        EXPECT_NE(after.find("\x1b[?25h"), std::string::npos) << sig;    // the cursor shown
        EXPECT_TRUE(same_modes(t.modes(), t.start_modes())) << sig;
    }
}

TEST(Signals, ABrokenPipeAndAFileSizeLimitAreNoSignalsToDieOf) {
    for (int sig : {SIGPIPE, SIGXFSZ}) {
        sandbox box;
        terminal t(box, 24, 80);
        ASSERT_NE(to_menu(t, "1 a.db"), std::string::npos) << sig;
        t.signal(sig);
        t.type(ESC);
        EXPECT_EQ(t.wait(), 0) << sig;
        EXPECT_TRUE(same_modes(t.modes(), t.start_modes())) << sig;
    }
}

// strace stops the program as it enters the rename of the rewrite and sends it the signal: the
// rewrite must finish first, then the signal acts.
TEST(Signals, EachEndingSignalDuringARewriteWaitsForItsEnd) {
    ASSERT_TRUE(strace_available());
    for (int sig : ending_signals()) {
        sandbox box;
        box.write("db", raw::database(2));
        terminal t(box, 24, 80, {},
                   {"strace", "-f", "-o", "/dev/null", "-e", "trace=rename",
                    "--inject=rename:signal=" + std::to_string(sig)});
        ASSERT_NE(to_menu(t, "2 db"), std::string::npos) << sig;
        t.type("\r1\r" + answers("N", 1, "Q"));
        EXPECT_EQ(t.wait(), -sig) << sig;
        EXPECT_TRUE(same_modes(t.modes(), t.start_modes())) << sig;
        EXPECT_EQ(box.read("db").size(), 2u + 3 * raw::RECLEN) << "the new content, whole: " << sig;
        EXPECT_FALSE(left_temp(box)) << sig;
    }
}

}  // namespace
