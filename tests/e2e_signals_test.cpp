// Every way a signal can end the program, on a terminal: wherever it comes the terminal comes
// back as it was, in the middle of a rewrite the rewrite ends first and nothing half-made is
// left in the directory; a stop gives the shell its terminal and a continue takes it back.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/records.h"
#include "support/run.h"
#include "support/texts.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

const std::string ENTER = "\x1b[?1049h";  // the alternate screen the graphic screens are on
const std::string LEAVE = "\x1b[?1049l";  // the normal screen again
const std::string SHOW_CURSOR = "\x1b[?25h";

// Every catchable signal whose default action ends a program.
std::vector<int> ending_signals() {
    return {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGUSR1,   SIGUSR2,  SIGALRM, SIGVTALRM,
            SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT, SIGRTMIN, SIGRTMAX};
}

// Those, and the two a crash in our own code would raise (the sanitizers take those first).
std::vector<int> every_ending() {
    std::vector<int> sigs = ending_signals();
#if !defined(__SANITIZE_ADDRESS__)
    sigs.push_back(SIGSEGV);
    sigs.push_back(SIGABRT);
#endif
    return sigs;
}

TEST(Signals, EachEndingSignalAnywherePutsTheTerminalBack) {
    struct place {
        const char* what;
        // Takes the run there; where the screen's bytes of that place begin, npos if never.
        std::function<std::size_t(terminal&)> reach;
        bool graphic;  // on the alternate screen, which is left on the way out
    };
    const place places[] = {
        {"at the title page's key wait",
         [](terminal& t) { return t.wait_for(ENTER) ? std::size_t{0} : std::string::npos; }, true},
        {"in the line mode of the start-up prompt",
         [](terminal& t) {
             if (!t.wait_for(ENTER)) return std::string::npos;
             t.type(KEY);
             return t.wait_for(START_LAST) ? t.screen().size() : std::string::npos;
         },
         false},
        {"at the menu", [](terminal& t) { return to_menu(t, "1 a.db"); }, true},
    };
    for (const place& p : places)
        for (int sig : every_ending()) {
            sandbox box;
            terminal t(box, 24, 80);
            const std::size_t mark = p.reach(t);
            ASSERT_NE(mark, std::string::npos) << p.what << ", " << sig;
            t.signal(sig);
            EXPECT_EQ(t.wait(), -sig) << "a shell sees 128 + " << sig << ", " << p.what;
            EXPECT_TRUE(same_modes(t.modes(), t.start_modes())) << p.what << ", " << sig;
            if (!p.graphic) continue;
            const std::string after = t.screen().substr(mark);
            EXPECT_NE(after.find(LEAVE), std::string::npos) << p.what << ", " << sig;
            EXPECT_NE(after.find(SHOW_CURSOR), std::string::npos) << p.what << ", " << sig;
        }
}

TEST(Signals, CtrlCAtTheMenuLeavesItsScreen) {
    sandbox box;
    terminal t(box, 24, 80);
    ASSERT_NE(to_menu(t, "1 a.db"), std::string::npos);
    std::size_t mark = t.screen().size();
    t.type("\x03");  // Ctrl-C is a signal, not a key
    EXPECT_EQ(t.wait(), -SIGINT);
    EXPECT_NE(t.screen().find(LEAVE, mark), std::string::npos);
    EXPECT_TRUE(same_modes(t.modes(), t.start_modes()));
    EXPECT_FALSE(box.exists("test1.txt"));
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

// The index of the first line from `from` on that holds `part`, or -1.
long find(const std::vector<std::string>& lines, const std::string& part, long from = 0) {
    for (long i = from; i < static_cast<long>(lines.size()); ++i)
        if (lines[static_cast<std::size_t>(i)].find(part) != std::string::npos) return i;
    return -1;
}

// strace stops the program as it enters the rename of the rewrite and sends it the signal: the
// rewrite must finish first, the directory synced, then the signal acts.
TEST(Signals, EachEndingSignalDuringARewriteWaitsForItsEnd) {
    ASSERT_TRUE(strace_available());
    // The count and the records before the one added: what typing leaves in a text field's
    // bytes after its NUL is no business of this test.
    const std::string kept = raw::count_word(3) + raw::database(2).substr(2);
    for (int sig : ending_signals()) {
        sandbox box;
        box.write("db", raw::database(2));
        terminal t(box, 24, 80, {},
                   {"strace", "-f", "-o", box.at("trace").string(), "-e", "trace=rename,fsync",
                    "--inject=rename:signal=" + std::to_string(sig)});
        ASSERT_NE(to_menu(t, "2 db"), std::string::npos) << sig;
        t.type("\r1\r" + answers("N", 1, "Q"));
        EXPECT_EQ(t.wait(), -sig) << sig;
        EXPECT_TRUE(same_modes(t.modes(), t.start_modes())) << sig;
        const std::string db = box.read("db");
        EXPECT_EQ(db.size(), 2u + 3 * raw::RECLEN) << "the new content, whole: " << sig;
        EXPECT_EQ(hex(db, 0, kept.size()), hex(kept)) << sig;
        EXPECT_EQ(temp_files(box.dir), std::vector<std::string>{}) << sig;
        const std::vector<std::string> trace = trace_lines(box.at("trace"));
        const long ren = find(trace, " rename("), dirsync = find(trace, " fsync(", ren),
                   acted = find(trace, "--- SIG", ren);
        ASSERT_NE(ren, -1) << sig;
        EXPECT_LT(ren, dirsync) << sig;
        EXPECT_LT(dirsync, acted) << sig;
    }
}

// ---- a stop ---------------------------------------------------------------------------------
TEST(Signals, CtrlZThenContinueRestoresAndReturns) {
    sandbox box;
    terminal t(box, 24, 80);
    ASSERT_TRUE(t.wait_for(ENTER));
    t.type("\x1a");  // Ctrl-Z
    ASSERT_TRUE(t.stopped());
    EXPECT_TRUE(same_modes(t.modes(), t.start_modes()));  // the shell gets its terminal back
    std::size_t before = t.screen().size();
    t.signal(SIGCONT);
    // Back in its mode, the page drawn again.
    EXPECT_TRUE(t.wait_for(ENTER, PATIENCE_MS, before));
    EXPECT_FALSE(same_modes(t.modes(), t.start_modes()));
    t.signal(SIGTERM);
    EXPECT_EQ(t.wait(), -SIGTERM);
    EXPECT_TRUE(same_modes(t.modes(), t.start_modes()));
}

}  // namespace
