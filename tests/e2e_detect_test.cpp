// What the terminal can show, asked once on a pseudo-terminal that answers as a test tells it:
// the mode chosen, no hang, and no reply ever read as a key or shown in the dialogue. A mode
// chosen by hand, sized by the terminal driver where it can be, else by asking. Then the menu's
// hint line, and the notice an operation leaves in its place.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "support/records.h"
#include "support/run.h"
#include "support/texts.h"
#include "support/vt.h"

namespace {

using namespace e2e;

const std::string DA1 = "\x1b[c";
const std::string KITTY_QUERY = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
// A window of 100x40 cells of 10x20 pixels: the frame fits once above the last row.
const std::string SIZES = "\x1b[4;800;1000t\x1b[6;20;10t";

struct answer {
    const char* what;
    std::string to_abilities;  // sent when the device attributes are asked the first time
    std::string to_sizes;      // and when the sizes are asked (device attributes again last)
    const char* shows;         // what the title page's output must hold: the mode's mark
};

// Answers the queries as `a` says, then returns where the title page's bytes begin.
std::size_t answered(terminal& t, const answer& a) {
    if (!t.wait_for(DA1)) return std::string::npos;
    std::size_t at = t.screen().find(DA1) + DA1.size();
    t.type(a.to_abilities);
    if (!a.to_sizes.empty()) {
        if (!t.wait_for("\x1b[14t\x1b[16t", PATIENCE_MS, at)) return std::string::npos;
        at = t.screen().size();
        t.type(a.to_sizes);
    }
    return at;
}

TEST(Detection, TheModeFollowsTheAnswers) {
    const answer rows[] = {
        {"device attributes with 4: sixel", "\x1b[?62;4;22c",
         SIZES + "\x1b[?2;0;1000;1000S\x1b[?62;4c", "\x1bP0;1q"},
        {"an empty field and 4 last", "\x1b[?62;;4c", SIZES + "\x1b[?62;;4c", "\x1bP0;1q"},
        {"the kitty query answered: kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", SIZES + "\x1b[?62c",
         "\x1b_Ga=T"},
        {"both answered: kitty before sixel", "\x1b_Gi=31;OK\x1b\\\x1b[?62;4;22c",
         SIZES + "\x1b[?62;4c", "\x1b_Ga=T"},
        // A sixel image spans the cells' width and whole cell rows: 1000x480 in these.
        {"the cell size alone: the text area from the cells", "\x1b[?62;4c",
         "\x1b[6;20;10t\x1b[?62;4c", "\"1;1;1000;480#"},
        // Cells of 16x30: room for twice the frame, but not in an image of at most 1000x1000.
        {"the largest image limits the scale", "\x1b[?62;4c",
         "\x1b[4;1200;1600t\x1b[6;30;16t\x1b[?2;0;1000;1000S\x1b[?62;4c", "\"1;1;1000;480#"},
        {"attributes without 4: text cells", "\x1b[?62;22c", "", "КУРСОВА РОБОТА"},
        {"a pixel mode too small for the frame: text cells", "\x1b[?62;4c",
         "\x1b[4;316;484t\x1b[6;13;6t\x1b[?2;0;1000;1000S\x1b[?62;4c", "КУРСОВА РОБОТА"},
    };
    for (const answer& a : rows) {
        sandbox box;
        terminal t(box, 40, 100);
        std::size_t at = answered(t, a);
        ASSERT_NE(at, std::string::npos) << a.what;
        EXPECT_TRUE(t.wait_for(a.shows, PATIENCE_MS, at)) << a.what;
        t.type("k");
        EXPECT_TRUE(t.wait_for("[2]", PATIENCE_MS, at)) << a.what;
        // The replies were never echoed, never a key: the start-up dialogue stands clean.
        grid g(40, 100);
        g.feed(t.screen().substr(t.screen().find("\x1b[?1049l", at)));
        for (int r = 0; r < 40; ++r) EXPECT_EQ(g.row(r).find("62;"), std::string::npos) << a.what;
        t.signal(SIGTERM);
        t.wait();
    }
}

TEST(Detection, ATerminalThatAnswersNothingGetsTextCells) {
    sandbox box;
    terminal t(box, 24, 80);
    ASSERT_TRUE(t.wait_for(DA1));
    EXPECT_TRUE(t.wait_for("КУРСОВА РОБОТА"));                  // no hang
    EXPECT_EQ(t.screen().find("\x1b[14t"), std::string::npos);  // a silent one is asked once
    t.type("k");
    EXPECT_TRUE(t.wait_for("[2]"));
    t.signal(SIGTERM);
    t.wait();
}

TEST(Detection, ALateReplyIsNoKeyAndKeysTypedMeanwhileStayInOrder) {
    sandbox box;
    terminal t(box, 24, 80);
    ASSERT_TRUE(t.wait_for(DA1));
    ASSERT_TRUE(t.wait_for("КУРСОВА РОБОТА"));  // the wait is over: text cells
    std::size_t mark = t.screen().size();
    t.type("\x1b[?62;4;22c");  // the reply, too late
    t.type("\x1b_Gi=31;OK\x1b\\");
    // Typed at once and answered in order: had a reply taken the title page's key, this "k"
    // would be the start-up question's answer, refused, and the line with it.
    t.type("k1 t.db\r");
    EXPECT_TRUE(t.wait_for("ok", PATIENCE_MS, mark));
    std::string after = t.screen().substr(mark);
    EXPECT_EQ(after.find("[2]"), after.rfind("[2]"));  // the start-up question asked once
    EXPECT_EQ(after.find("62;4;22"), std::string::npos);
    EXPECT_EQ(after.find("i=31"), std::string::npos);
    t.signal(SIGTERM);
    t.wait();
}

TEST(Detection, KeysTypedWhileTheTerminalIsAskedAreKept) {
    sandbox box;
    terminal t(box, 40, 100);
    ASSERT_TRUE(t.wait_for(DA1));
    t.type("k");            // the title key, before the terminal has answered either question
    t.type("\x1b[?62;4c");  // sixel: its sizes are asked next
    ASSERT_TRUE(t.wait_for("\x1b[14t\x1b[16t\x1b[?2;1;0S\x1b[c"));
    t.type(SIZES + "\x1b[?2;0;1000;1000S\x1b[?62;4c");
    ASSERT_TRUE(t.wait_for("\x1bP0;1q"));  // the page came in sixel
    EXPECT_TRUE(t.wait_for("[2]"));        // and took the key typed ahead
    t.signal(SIGTERM);
    t.wait();
}

TEST(Detection, NothingIsAskedWhenPiped) {
    sandbox box;
    auto r = run(box, new_db("t.db") + ESC);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("\x1b"), std::string::npos);
}

TEST(Detection, ChosenByHandWithoutAsking) {
    sandbox box;
    terminal t(box, 24, 80, {"EQUIPDB_GRAPHICS=cells"});
    ASSERT_TRUE(t.wait_for("КУРСОВА РОБОТА"));
    EXPECT_EQ(t.screen().find(DA1), std::string::npos);
    t.signal(SIGTERM);
    t.wait();
    sandbox other;
    terminal u(other, 24, 80, {"EQUIPDB_GRAPHICS=pictures"});
    ASSERT_TRUE(u.wait_for("EQUIPDB_GRAPHICS=pictures is none of cells, sixel, kitty"));
    EXPECT_TRUE(u.wait_for(DA1));  // and the choice is made as without it
    u.signal(SIGTERM);
    u.wait();
}

// ---- a mode chosen by hand -----------------------------------------------------------------
// The window as the terminal driver has it, and what the title page must then be: nothing is
// asked. The pixel sizes are those xterm and kitty give their drivers for the windows the
// screenshot tests open; xterm counts a 2-pixel border on each side in. A sixel image spans
// the cells' width and whole cell rows, so its raster says the cell size as well as the scale.
struct driver_window {
    const char* what;
    const char* mode;
    int rows, cols, xpixel, ypixel;
    const char* shows;
};

std::string chosen(const char* mode) { return std::string("EQUIPDB_GRAPHICS=") + mode; }

TEST(ChosenMode, TheDriversPixelsSizeItWithoutAsking) {
    const driver_window rows[] = {
        {"kitty's cells of 8x17", "kitty", 32, 95, 760, 544, "a=T,f=24,s=640,v=480,"},
        {"kitty's cells of 16x32: twice", "kitty", 33, 87, 1392, 1056, "a=T,f=24,s=1280,v=960,"},
        // 120 cells of 6, not the 724 pixels the driver says; 37 rows of 13 hold 480.
        {"xterm's 6x13 and its border", "sixel", 40, 120, 724, 524, "\"1;1;720;481#"},
        // 74 rows of 13 hold 960, twice 480.
        {"xterm's 6x13, room for twice", "sixel", 90, 240, 1444, 1174, "\"1;1;1440;962#"},
        {"too few pixels for the frame: text cells", "kitty", 40, 100, 600, 400, "КУРСОВА РОБОТА"},
        // Cells of 8x10 and a border: 480 rows of pixels, not the 490 the driver says, and
        // one row of cells kept for the hint leaves too few.
        {"the border is no room: text cells", "sixel", 48, 100, 800, 490, "КУРСОВА РОБОТА"},
    };
    for (const driver_window& w : rows) {
        sandbox box;
        terminal t(box, w.rows, w.cols, {chosen(w.mode)}, {}, w.xpixel, w.ypixel);
        ASSERT_TRUE(t.wait_for(w.shows)) << w.what;
        t.type("k");
        ASSERT_TRUE(t.wait_for("[2]")) << w.what;
        EXPECT_EQ(t.screen().find("\x1b[c"), std::string::npos) << w.what;  // nothing asked
        EXPECT_EQ(t.screen().find("\x1b[14t"), std::string::npos) << w.what;
        t.signal(SIGTERM);
        t.wait();
    }
}

// Where the driver has no pixel size (or fewer pixels than cells), the sizes are asked, though
// not what the terminal can do.
TEST(ChosenMode, WithoutTheDriversPixelsTheSizesAreAsked) {
    struct row {
        const char* what;
        const char* mode;
        int xpixel, ypixel;
        std::string asks, answer;
        const char* shows;
    };
    const row rows[] = {
        {"kitty, no pixels", "kitty", 0, 0, "\x1b[14t\x1b[16t\x1b[c", SIZES + "\x1b[?62c",
         "a=T,f=24,s=640,v=480,"},
        {"sixel, fewer pixels than cells", "sixel", 50, 30, "\x1b[14t\x1b[16t\x1b[?2;1;0S\x1b[c",
         SIZES + "\x1b[?2;0;1000;1000S\x1b[?62;4c", "\"1;1;1000;480#"},
    };
    for (const row& r : rows) {
        sandbox box;
        terminal t(box, 40, 100, {chosen(r.mode)}, {}, r.xpixel, r.ypixel);
        ASSERT_TRUE(t.wait_for(r.asks)) << r.what;
        t.type(r.answer);
        ASSERT_TRUE(t.wait_for(r.shows)) << r.what;
        EXPECT_EQ(t.screen().find(KITTY_QUERY), std::string::npos) << r.what;
        EXPECT_EQ(t.screen().find(DA1), t.screen().find(r.asks) + r.asks.size() - DA1.size())
            << r.what;  // the device attributes only as the sizes' end
        t.signal(SIGTERM);
        t.wait();
    }
}

// A window resized is sized again from the driver, again without asking.
TEST(ChosenMode, AResizedWindowIsSizedAgain) {
    sandbox box;
    terminal t(box, 40, 100, {chosen("kitty")}, {}, 1000, 800);
    ASSERT_TRUE(t.wait_for("a=T,f=24,s=640,v=480,"));
    std::size_t mark = t.screen().size();
    t.resize(60, 160, 1600, 1200);
    ASSERT_TRUE(t.wait_for("a=T,f=24,s=1280,v=960,", PATIENCE_MS, mark));
    EXPECT_EQ(t.screen().find("\x1b[14t"), std::string::npos);
    t.signal(SIGTERM);
    t.wait();
}

// ---- the hint line -------------------------------------------------------------------------
const std::string HINT = "стрiлки: вибiр   Enter: виконати   Esc: вихiд";

std::string last_row(const terminal& t, std::size_t from) {
    grid g(24, 80);
    g.feed(t.screen().substr(from));
    return g.row(23);
}

TEST(Hint, TheMenuSaysWhichKeysDoWhat) {
    sandbox box;
    terminal t(box, 24, 80);
    std::size_t mark = to_menu(t, "1 t.db");
    ASSERT_NE(mark, std::string::npos);
    ASSERT_TRUE(t.wait_for(HINT, PATIENCE_MS, mark));
    EXPECT_EQ(last_row(t, t.screen().rfind("\x1b[?1049h")), HINT);
    t.type(ESC);
    EXPECT_EQ(t.wait(), 0);
}

TEST(Hint, ANoticeTheLastOperationLeftStandsThereUntilAKey) {
    sandbox box;
    box.write("db", raw::database(1));
    terminal t(box, 24, 80);
    ASSERT_NE(to_menu(t, "2 db"), std::string::npos);
    std::size_t mark = t.screen().size();
    t.type(DOWN + "\r");  // edit
    ASSERT_TRUE(t.wait_for("вiдредагувати", PATIENCE_MS, mark));
    t.type("1\r7\r");                                    // one number, naming no record
    ASSERT_TRUE(t.wait_for("exit", PATIENCE_MS, mark));  // the menu at once: no key wait after it
    mark = t.screen().rfind("\x1b[?1049h");
    ASSERT_TRUE(t.wait_for("немає", PATIENCE_MS, mark));
    EXPECT_EQ(last_row(t, mark), " запису № 7 немає");  // its line break a blank, cut to the row
    std::size_t before = t.screen().size();
    t.type(DOWN);  // a key answers it: the keys' hint is back
    ASSERT_TRUE(t.wait_for(HINT, PATIENCE_MS, before));
    EXPECT_EQ(last_row(t, mark), HINT);
    t.type(ESC);
    EXPECT_EQ(t.wait(), 0);
}

}  // namespace
