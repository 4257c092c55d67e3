// The terminal left clean on every way out, on a pseudo-terminal: an image cut off by a signal
// is ended, the graphic screens are cleared before they are left, every cell is painted in the
// one colour mode of the run, nothing is asked that a multiplexer would keep, and the shell's
// word after a signal starts a line of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/run.h"
#include "support/texts.h"
#include "support/vt.h"

namespace {

using namespace e2e;

const std::string DA1 = "\x1b[c";
const std::string LEAVE = "\x1b[?1049l";

// A terminal without an alternate screen: it passes over the switch.
std::string without_alternate(std::string s) {
    for (const std::string& sw : {std::string("\x1b[?1049h"), LEAVE})
        for (std::size_t at; (at = s.find(sw)) != std::string::npos;) s.erase(at, sw.size());
    return s;
}

// Empty when every APC and DCS string in `s` is ended by ESC \, each kitty payload is whole
// base64, and no kitty transfer waits for more chunks at the end (or took another command as
// payload meanwhile); else what is wrong.
std::string left_open(const std::string& s) {
    bool transfer = false;
    for (std::size_t at = 0; (at = s.find('\x1b', at)) != std::string::npos;) {
        char kind = at + 1 < s.size() ? s[at + 1] : 0;
        if (kind != '_' && kind != 'P') {
            ++at;
            continue;
        }
        std::size_t end = s.find('\x1b', at + 2);
        if (end == std::string::npos || end + 1 >= s.size() || s[end + 1] != '\\')
            return "the string begun at byte " + std::to_string(at) + " is not ended";
        if (kind == '_' && s[at + 2] == 'G') {
            std::string keys = s.substr(at + 3, std::min(s.find(';', at), end) - at - 3);
            bool more = false, other = false;
            for (std::size_t k = 0; k <= keys.size();) {
                std::size_t comma = std::min(keys.find(',', k), keys.size());
                std::string kv = keys.substr(k, comma - k);
                more = more || kv == "m=1";
                other = other || (!kv.empty() && kv[0] != 'm' && kv[0] != 'q');
                k = comma + 1;
            }
            if (transfer && other)
                return "a command at byte " + std::to_string(at) + " inside a transfer";
            if (!transfer && !other)
                return "a later chunk at byte " + std::to_string(at) + " with no transfer";
            std::size_t semi = s.find(';', at);
            if (semi < end && (end - semi - 1) % 4 != 0)  // RGB's base64 comes in whole quads
                return "the payload at byte " + std::to_string(at) + " ends inside a quad";
            transfer = more;
        }
        at = end + 2;
    }
    return transfer ? "a kitty transfer is left waiting for its final chunk" : "";
}

// Waits, reading nothing, until the program is held in a write to the terminal.
bool held_in_write(const terminal& t) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(PATIENCE_MS);
    while (std::chrono::steady_clock::now() < until) {
        if (sleeps_in(t.program(), SYS_write)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(Leaving, ASignalWhileAnImageIsWrittenEndsItsStringFirst) {
    struct row {
        const char* what;
        std::string abilities, sizes;
        const char* image;
        int sig;
    };
    // The title page at scale 8, kitty's compressed too, is far more than the terminal's buffer.
    const std::string kitty = "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c";
    const std::string kitty_sizes = "\x1b[4;4000;5200t\x1b[6;20;10t";
    const std::string sixel_sizes = "\x1b[4;4000;5200t\x1b[6;20;10t\x1b[?2;0;5200;4000S";
    const row rows[] = {
        {"kitty, SIGTERM", kitty, kitty_sizes, "\x1b_Ga=T", SIGTERM},
        {"kitty, SIGHUP", kitty, kitty_sizes, "\x1b_Ga=T", SIGHUP},
        {"sixel, SIGTERM", "\x1b[?62;4;22c", sixel_sizes, "\x1bP0;1q", SIGTERM},
    };
    for (const row& r : rows) {
        sandbox box;
        terminal t(box, 40, 100);
        ASSERT_TRUE(t.wait_for(DA1)) << r.what;
        std::size_t at = t.screen().size();
        t.type(r.sizes + r.abilities);  // the whole first batch, answered in its order
        ASSERT_TRUE(t.wait_for(r.image, PATIENCE_MS, at)) << r.what;
        // The terminal stops reading for a moment: the program waits in the middle of the image.
        ASSERT_TRUE(held_in_write(t)) << r.what;
        t.signal(r.sig);
        EXPECT_EQ(t.wait(), -r.sig) << r.what;  // and reads again
        const std::string s = t.screen().substr(t.screen().find(r.image, at));
        EXPECT_EQ(left_open(s), "") << r.what;
        std::size_t leave = s.rfind(LEAVE);
        ASSERT_NE(leave, std::string::npos) << r.what;
        EXPECT_GT(s.rfind("\x1b[2J", leave), s.rfind("\x1b\\", leave))
            << "cleared after: " << r.what;
    }
}

// A terminal without an alternate screen (GNU screen's default, xterm's titeInhibit) shows the
// dialogue or the shell's prompt after a graphic screen, never the graphics under it.
TEST(Leaving, TheGraphicScreensAreClearedBeforeTheyAreLeft) {
    struct row {
        const char* what;
        int sig;        // 0: Esc
        bool at_title;  // left from the title page for the start-up question
    };
    const row rows[] = {
        {"the title page for the start-up question", 0, true},
        {"Esc at the menu", 0, false},
        {"SIGTERM at the menu", SIGTERM, false},
        {"SIGHUP at the menu", SIGHUP, false},
    };
    for (const row& r : rows) {
        sandbox box;
        terminal t(box, 24, 80, {"EQUIPDB_GRAPHICS=cells"});
        if (r.at_title) {
            ASSERT_TRUE(t.wait_for(TITLE_FIRST)) << r.what;
            t.type("k");
            ASSERT_TRUE(t.wait_for(START_LAST)) << r.what;
        } else {
            ASSERT_NE(to_menu(t, "1 a.db"), std::string::npos) << r.what;
            if (r.sig)
                t.signal(r.sig);
            else
                t.type(ESC);
            EXPECT_EQ(t.wait(), r.sig ? -r.sig : 0) << r.what;
        }
        grid g(24, 80);
        g.feed(without_alternate(t.screen()));
        for (const std::string& shown :
             {TITLE_FIRST, TITLE_LAST, std::string(MENU_ITEMS[0]), MENU_LAST, HINT_ESC})
            EXPECT_EQ(g.find(shown).first, -1) << shown << " stays: " << r.what;
        if (r.at_title) {
            EXPECT_NE(g.find(START_LAST).first, -1) << r.what;
        }
    }
}

// Every cell of the title page and of the menu is painted in the frame's black, in the one
// colour mode of the run: a terminal that erases in no colour shows them as the frame.
TEST(Leaving, EveryCellIsPaintedInTheRunsOneColourMode) {
    struct row {
        const char* what;
        const char* colorterm;
        std::string black;  // as the grid names a background
    };
    const row rows[] = {
        {"palette colours", "COLORTERM", "40"},
        {"exact shades", "COLORTERM=truecolor", "2;0;0;0"},
    };
    for (const row& r : rows) {
        sandbox box;
        terminal t(box, 24, 80, {"EQUIPDB_GRAPHICS=cells", "NO_COLOR", r.colorterm});
        ASSERT_TRUE(t.wait_for(TITLE_LAST)) << r.what;
        std::size_t title = t.screen().size();
        ASSERT_NE(to_menu(t, "1 a.db"), std::string::npos) << r.what;
        ASSERT_TRUE(t.wait_for(HINT_ESC)) << r.what;
        std::size_t menu = t.screen().size();
        t.type("\r0\r");  // an operation, and the menu again
        ASSERT_TRUE(t.wait_for(MENU_LAST, PATIENCE_MS, menu)) << r.what;
        t.type(ESC);
        EXPECT_EQ(t.wait(), 0) << r.what;
        const std::string& s = t.screen();
        for (std::size_t upto : {title, menu}) {
            grid g(24, 80);
            g.feed(s.substr(0, upto));
            int unpainted = 0;
            for (int row = 0; row < 24; ++row)
                for (int col = 0; col < 80; ++col) unpainted += g.bg(row, col) != r.black;
            EXPECT_EQ(unpainted, 0)
                << r.what << (upto == title ? ": the title page" : ": the menu");
        }
        if (std::string(r.colorterm) != "COLORTERM=truecolor") continue;
        // No palette black anywhere, the first clear included.
        for (std::size_t at = 0; (at = s.find("\x1b[", at)) != std::string::npos; at += 2) {
            std::size_t end = s.find_first_not_of("0123456789;", at + 2);
            if (end == std::string::npos || s[end] != 'm') continue;
            std::string p = ";" + s.substr(at + 2, end - at - 2) + ";";
            for (std::size_t k = 0; (k = p.find(';', k)) + 1 < p.size(); ++k) {
                std::size_t next = p.find(';', k + 1);
                std::string v = p.substr(k + 1, next - k - 1);
                if (v == "38" || v == "48") {  // an exact colour: its four numbers follow
                    for (int skip = 0; skip < 4; ++skip) k = p.find(';', k + 1);
                    --k;
                    continue;
                }
                EXPECT_TRUE(v != "30" && v != "40") << "palette black at byte " << at;
            }
        }
    }
}

TEST(Leaving, NoKittyQueryInsideAMultiplexer) {
    const char* rows[] = {"TMUX=/tmp/tmux-1000/default,4242,0", "STY=4242.pts-3.host",
                          "TERM=screen.xterm-256color", "TERM=tmux-256color"};
    for (const char* env : rows) {
        sandbox box;
        terminal t(box, 40, 100, {env});
        ASSERT_TRUE(t.wait_for(DA1)) << env;
        std::size_t at = t.screen().size();
        // The multiplexer's own answers: it shows sixel.
        t.type("\x1b[4;800;1000t\x1b[6;20;10t\x1b[?2;0;1000;1000S\x1b[?62;4;22c");
        EXPECT_TRUE(t.wait_for("\x1bP0;1q", PATIENCE_MS, at)) << env;
        t.type("k");
        ASSERT_TRUE(t.wait_for(START_LAST, PATIENCE_MS, at)) << env;
        t.signal(SIGTERM);
        t.wait();
        EXPECT_EQ(t.screen().find("\x1b_G"), std::string::npos) << env;
    }
}

// After a signal the shell's word ("Terminated") starts a line of its own.
TEST(Leaving, ASignalEndsTheDialoguesLastLine) {
    struct row {
        const char* what;
        const char* at;
        std::string type;  // what takes the run there
        bool ended;        // a line break is the last byte
    };
    const row rows[] = {
        {"at the menu, after \"ok\"", MENU_LAST.c_str(), "k1 a.db\rk", true},
        {"at the start-up question", START_LAST.c_str(), "k", true},
        {"at the title page: nothing printed, no line to end", TITLE_LAST.c_str(), "", false},
    };
    for (const row& r : rows) {
        sandbox box;
        terminal t(box, 24, 80, {"EQUIPDB_GRAPHICS=cells"});
        ASSERT_TRUE(t.wait_for(TITLE_LAST)) << r.what;
        std::size_t mark = t.screen().size();
        t.type(r.type);
        ASSERT_TRUE(t.wait_for(r.at, PATIENCE_MS, r.type.empty() ? 0 : mark)) << r.what;
        t.signal(SIGTERM);
        EXPECT_EQ(t.wait(), -SIGTERM) << r.what;
        EXPECT_EQ(t.screen().back() == '\n', r.ended) << r.what;
    }
}

}  // namespace

// A stop in the middle of an image ends it as an ending does; what the program had still to
// send of it is dropped, and the screen is drawn anew once it goes on.
TEST(Leaving, AStopWhileAnImageIsWrittenEndsItAndTheScreenComesBackWhole) {
    sandbox box;
    terminal t(box, 40, 100);
    ASSERT_TRUE(t.wait_for(DA1));
    std::size_t at = t.screen().size();
    t.type("\x1b_Gi=31;OK\x1b\\\x1b[4;4000;5200t\x1b[6;20;10t\x1b[?62;22c");  // scale 8
    ASSERT_TRUE(t.wait_for("\x1b_Ga=T", PATIENCE_MS, at));
    ASSERT_TRUE(held_in_write(t));
    t.signal(SIGTSTP);
    ASSERT_TRUE(t.stopped());
    ASSERT_TRUE(t.wait_for(LEAVE, PATIENCE_MS, at));  // what it wrote before it stopped
    std::size_t stop = t.screen().find(LEAVE, at);
    t.signal(SIGCONT);
    ASSERT_TRUE(t.wait_for("\x1b[14t\x1b[16t", PATIENCE_MS, stop));  // the window measured again
    t.type("\x1b[4;800;1000t\x1b[6;20;10t\x1b[?62c");
    ASSERT_TRUE(t.wait_for("\x1b_Ga=T", PATIENCE_MS, stop));  // the title page again, whole
    ASSERT_TRUE(t.wait_for("m=0;", PATIENCE_MS, t.screen().find("\x1b_Ga=T", stop)));
    t.type("k");
    ASSERT_TRUE(t.wait_for(START_LAST, PATIENCE_MS, stop));
    t.signal(SIGTERM);
    EXPECT_EQ(t.wait(), -SIGTERM);
    EXPECT_EQ(left_open(t.screen().substr(t.screen().find("\x1b_Ga=T", at))), "");
}

// A terminal that keeps sixel images in cells (mlterm) fills the rest of the cell row an image
// ends in with the background colour: a band drawn again ends on a cell row's edge, with the
// frame's black set before it.
TEST(SixelBands, AHighlightMoveEndsOnACellRowInBlack) {
    sandbox box;
    terminal t(box, 40, 100, {"COLORTERM"});
    ASSERT_TRUE(t.wait_for(DA1));
    // Cells 19 high.
    t.type("\x1b[4;800;1000t\x1b[6;19;10t\x1b[?2;0;1000;1000S\x1b[?62;4;22c");
    ASSERT_TRUE(to_ok(t, "1 a.db"));
    std::size_t menu = t.screen().size();
    t.type("k");
    ASSERT_TRUE(t.wait_for("\x1bP0;1q", PATIENCE_MS, menu));
    ASSERT_TRUE(t.wait_for(HINT_ESC, PATIENCE_MS, menu));  // the hint, after the picture
    for (int move = 0; move < 3; ++move) {
        std::size_t mark = t.screen().size();
        t.type(DOWN);
        ASSERT_TRUE(t.wait_for("\x1bP0;1q", PATIENCE_MS, mark)) << move;
        const std::string& s = t.screen();
        std::size_t band = s.find("\x1bP0;1q", mark);
        ASSERT_TRUE(t.wait_for("\x1b\\", PATIENCE_MS, band)) << move;
        const std::string black = "\x1b[0;30;40m";
        EXPECT_EQ(s.substr(band - black.size(), black.size()), black) << "before band " << move;
        int w = 0, h = 0;
        ASSERT_EQ(std::sscanf(s.c_str() + band + 6, "\"1;1;%d;%d", &w, &h), 2) << move;
        int row = 0, col = 0;
        std::size_t cup = s.rfind("\x1b[", band - black.size() - 1);
        ASSERT_EQ(std::sscanf(s.c_str() + cup, "\x1b[%d;%dH", &row, &col), 2) << move;
        int bottom = (row - 1) * 19 + h;  // in pixels from the frame's top
        EXPECT_TRUE(bottom % 19 == 0 || bottom == 480) << "ends at " << bottom << ", move " << move;
        int right = (col - 1) * 10 + w;  // and on a cell column's edge, within the window
        EXPECT_EQ(right % 10, 0) << "ends at " << right << ", move " << move;
        EXPECT_LE(right, 1000) << move;
    }
    t.type(ESC);
    EXPECT_EQ(t.wait(), 0);
}
