// What the terminal can show, asked once on a pseudo-terminal that answers as a test tells it:
// the mode chosen, no hang, and no reply ever read as a key or shown in the dialogue. A mode
// chosen by hand, sized by the terminal driver where it can be, else by asking. Then the menu's
// hint line, and the notice an operation leaves in its place.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/records.h"
#include "support/run.h"
#include "support/texts.h"
#include "support/vt.h"

namespace {

using namespace e2e;

const std::string DA1 = "\x1b[c";
const std::string KITTY_QUERY = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
const std::string SIXEL_LIMIT = "\x1b[?2;1;0S";
// What a terminal without pixel sizes in its driver is asked at the first screen, in one batch.
const std::string FIRST_BATCH = KITTY_QUERY + "\x1b[14t\x1b[16t" + SIXEL_LIMIT + DA1;
// A window of 100x40 cells of 10x20 pixels: the frame fits once above the last row.
const std::string SIZES = "\x1b[4;800;1000t\x1b[6;20;10t";
const std::string SIXEL_ANSWER = SIZES + "\x1b[?2;0;1000;1000S\x1b[?62;4;22c";
const char* const SIXEL = "\x1bP0;1q";
const char* const KITTY = "\x1b_Ga=T";
const char* const CELLS = TITLE_FIRST.c_str();

// The rest of a session after the title page: a database opened, the menu, Esc. Whatever the
// terminal answered and whenever, the dialogue is the one without queries, and the file is as
// it was.
void finish_session(terminal& t, const sandbox& box, std::size_t from, const char* what) {
    t.type("2 t.db\r");
    ASSERT_TRUE(t.wait_for(OK, PATIENCE_MS, from)) << what;
    t.type("k");
    ASSERT_TRUE(t.wait_for(HINT_ENTER, PATIENCE_MS, from)) << what;
    t.type(ESC);
    EXPECT_EQ(t.wait(), 0) << what;
    EXPECT_EQ(box.read("t.db"), raw::database(1)) << what;
    std::string after = t.screen().substr(from);
    EXPECT_EQ(after.find(NOT_NUMBER), std::string::npos) << what;  // no answer in a token
    grid g(40, 100);  // and none echoed in the dialogue's text
    g.feed(after.substr(0, after.find("\x1b[?1049h")));
    for (int r = 0; r < 40; ++r) EXPECT_EQ(g.row(r).find("62;"), std::string::npos) << what;
}

// Until the title page has taken a key, nothing else has: the start-up question is not up.
bool title_still_up(const terminal& t) { return t.screen().find(START_LAST) == std::string::npos; }

TEST(Detection, TheModeFollowsTheAnswers) {
    struct answer {
        const char* what;
        std::string replies;  // to the first batch, at once
        const char* shows;    // what the title page's output must hold: the mode's mark
    };
    // What the title page must never have shown: the marks of the other modes. Text cells may
    // come first, before the answers; a pixel mode they do not choose never.
    auto barred = [](std::string_view shows) -> std::vector<const char*> {
        if (shows == CELLS) return {SIXEL, KITTY};
        if (shows == KITTY) return {SIXEL};
        return {KITTY};
    };
    const answer rows[] = {
        {"device attributes with 4: sixel", SIXEL_ANSWER, SIXEL},
        {"an empty field and 4 last", SIZES + "\x1b[?62;;4c", SIXEL},
        {"the kitty query answered: kitty", "\x1b_Gi=31;OK\x1b\\" + SIZES + "\x1b[?62;22c", KITTY},
        {"both answered: kitty before sixel", "\x1b_Gi=31;OK\x1b\\" + SIXEL_ANSWER, KITTY},
        // A sixel image spans the cells' width and whole cell rows: 1000x480 in these.
        {"the cell size alone: the text area from the cells", "\x1b[6;20;10t\x1b[?62;4c",
         "\"1;1;1000;480#"},
        // Cells of 16x30: room for twice the frame, but not in an image of at most 1000x1000.
        {"the largest image limits the scale",
         "\x1b[4;1200;1600t\x1b[6;30;16t\x1b[?2;0;1000;1000S\x1b[?62;4c", "\"1;1;1000;480#"},
        {"attributes without 4: text cells", "\x1b[?62;22c", CELLS},
        {"a pixel mode too small for the frame: text cells",
         "\x1b[4;316;484t\x1b[6;13;6t\x1b[?2;0;1000;1000S\x1b[?62;4c", CELLS},
        {"an OSC string before the answer", "\x1b]11;rgb:0000/0000/0000\x1b\\" + SIXEL_ANSWER,
         SIXEL},
        {"an OSC string ended by BEL", "\x1b]10;rgb:ffff/ffff/ffff\a" + SIXEL_ANSWER, SIXEL},
        {"a cursor report and a second attributes answer",
         "\x1b[12;1R\x1b[>41;390;0c" + SIXEL_ANSWER, SIXEL},
    };
    for (const answer& a : rows) {
        sandbox box;
        box.write("t.db", raw::database(1));
        terminal t(box, 40, 100);
        ASSERT_TRUE(t.wait_for(FIRST_BATCH)) << a.what;
        std::size_t at = t.screen().find(FIRST_BATCH) + FIRST_BATCH.size();
        t.type(a.replies);
        EXPECT_TRUE(t.wait_for(a.shows, PATIENCE_MS, at)) << a.what;
        EXPECT_TRUE(title_still_up(t)) << a.what;
        t.type("k");
        ASSERT_TRUE(t.wait_for(START_LAST, PATIENCE_MS, at)) << a.what;
        // The answers came before the key, so the page showed what they say before it left.
        const std::string& s = t.screen();
        const std::string title = s.substr(at, s.find("\x1b[?1049l", at) - at);
        for (const char* other : barred(a.shows))
            EXPECT_EQ(title.find(other), std::string::npos) << a.what << ": " << other;
        finish_session(t, box, at, a.what);
    }
}

TEST(Detection, ATerminalThatAnswersNothingGetsTextCells) {
    sandbox box;
    box.write("t.db", raw::database(1));
    terminal t(box, 40, 100);
    ASSERT_TRUE(t.wait_for(FIRST_BATCH));
    EXPECT_TRUE(t.wait_for(CELLS));  // no hang
    t.type("k");
    ASSERT_TRUE(t.wait_for(START_LAST));
    std::size_t at = t.screen().size();
    finish_session(t, box, at, "silent");
    // A silent terminal is asked once: the menu asks nothing more.
    EXPECT_EQ(t.screen().find(DA1, at), std::string::npos);
}

TEST(Detection, ALateAnswerShowsTheScreenAgainWithoutAKey) {
    for (const char* where : {"the title page", "the menu"}) {
        sandbox box;
        box.write("t.db", raw::database(1));
        terminal t(box, 40, 100);
        ASSERT_TRUE(t.wait_for(FIRST_BATCH));
        ASSERT_TRUE(t.wait_for(CELLS));  // the wait is over: text cells
        bool menu = where[4] == 'm';
        if (menu) {
            t.type("k");
            ASSERT_TRUE(t.wait_for(START_LAST));
            t.type("2 t.db\r");
            ASSERT_TRUE(t.wait_for(OK));
            t.type("k");
            ASSERT_TRUE(t.wait_for(HINT_ENTER));
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));  // the answer, a second late
        std::size_t mark = t.screen().size();
        t.type(SIXEL_ANSWER);
        EXPECT_TRUE(t.wait_for(SIXEL, PATIENCE_MS, mark)) << where;  // pixels, with no key pressed
        if (!menu) {
            EXPECT_TRUE(title_still_up(t)) << where;
            t.type("k");
            ASSERT_TRUE(t.wait_for(START_LAST, PATIENCE_MS, mark));
            finish_session(t, box, mark, where);
        } else {
            EXPECT_TRUE(t.wait_for(HINT_ENTER, PATIENCE_MS, mark)) << where;
            t.type(DOWN + ESC);
            EXPECT_EQ(t.wait(), 0) << where;
        }
    }
}

TEST(Detection, AnAnswerInTheFirstTypedLineIsTakenOutOfIt) {
    sandbox box;
    box.write("t.db", raw::database(1));
    terminal t(box, 40, 100);
    ASSERT_TRUE(t.wait_for(FIRST_BATCH));
    ASSERT_TRUE(t.wait_for(CELLS));
    t.type("k");
    ASSERT_TRUE(t.wait_for(START_LAST));
    std::size_t mark = t.screen().size();
    t.type("2 t");  // the line half typed when the answer comes
    t.type(SIXEL_ANSWER);
    t.type(".db\r");
    ASSERT_TRUE(t.wait_for(OK, PATIENCE_MS, mark));  // the database of that name was opened
    EXPECT_EQ(t.screen().find(NOT_NUMBER, mark), std::string::npos);
    t.type("k");
    EXPECT_TRUE(t.wait_for(SIXEL, PATIENCE_MS, mark));  // and the menu knows what it said
    t.type(ESC);
    EXPECT_EQ(t.wait(), 0);
    EXPECT_EQ(box.read("t.db"), raw::database(1));
}

// Keys typed ahead of the answer, or right behind a late one, are kept in their order, and the
// answer among them still counts: the menu comes in sixel. Had the answer taken the title
// page's key, the "k" would be the start-up question's answer, refused, and the line with it.
TEST(Detection, KeysTypedAroundTheAnswerAreKeptInOrder) {
    for (bool late : {false, true}) {
        const char* what = late ? "behind a late answer" : "before the terminal has answered";
        sandbox box;
        box.write("t.db", raw::database(1));
        terminal t(box, 40, 100);
        ASSERT_TRUE(t.wait_for(FIRST_BATCH)) << what;
        if (late) {
            ASSERT_TRUE(t.wait_for(CELLS)) << what;  // the wait is over: text cells
        }
        std::size_t at = t.screen().size();
        t.type(late ? SIXEL_ANSWER + "k" : "k" + SIXEL_ANSWER);
        finish_session(t, box, at, what);  // the start-up line typed at once behind them
        const std::string after = t.screen().substr(at);
        EXPECT_EQ(after.find(START_LAST), after.rfind(START_LAST))
            << what;  // the question asked once
        EXPECT_NE(after.find(SIXEL, after.rfind("\x1b[?1049h")), std::string::npos) << what;
    }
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
    ASSERT_TRUE(t.wait_for(TITLE_FIRST));
    EXPECT_EQ(t.screen().find(DA1), std::string::npos);
    t.signal(SIGTERM);
    t.wait();
    sandbox other;
    terminal u(other, 24, 80, {"EQUIPDB_GRAPHICS=pictures"});
    ASSERT_TRUE(u.wait_for(graphics_refused("pictures")));
    EXPECT_TRUE(u.wait_for(DA1));  // and the choice is made as without it
    u.signal(SIGTERM);
    u.wait();
}

// Where the driver knows the window's pixels, the batch leaves the sizes out, and the cells are
// what the pixels hold whole: 100 cells of 10 across 1004 pixels with a border.
TEST(Detection, TheDriversPixelsAreNotAsked) {
    sandbox box;
    terminal t(box, 40, 100, {}, {}, 1004, 804);
    ASSERT_TRUE(t.wait_for(KITTY_QUERY + SIXEL_LIMIT + DA1));
    std::size_t at = t.screen().size();
    t.type("\x1b[?2;0;1000;1000S\x1b[?62;4c");
    EXPECT_TRUE(t.wait_for("\"1;1;1000;480#", PATIENCE_MS, at));
    EXPECT_EQ(t.screen().find("\x1b[14t"), std::string::npos);
    t.signal(SIGTERM);
    t.wait();
}

// ---- a mode chosen by hand -----------------------------------------------------------------
// The window as the terminal driver has it, and what the title page must then be, with no
// answer given: the sizes are not asked. The pixel sizes are those xterm and kitty give their
// drivers for the windows the screenshot tests open; xterm counts a 2-pixel border on each side
// in. A sixel image spans the cells' width and whole cell rows, so its raster says the cell size
// as well as the scale.
struct driver_window {
    const char* what;
    const char* mode;
    int rows, cols, xpixel, ypixel;
    const char* shows;
};

std::string chosen(const char* mode) { return std::string("EQUIPDB_GRAPHICS=") + mode; }

TEST(ChosenMode, TheDriversPixelsSizeItWithoutAsking) {
    const driver_window rows[] = {
        {"kitty's cells of 8x17", "kitty", 32, 95, 760, 544, "a=T,f=24,o=z,s=640,v=480,"},
        {"kitty's cells of 16x32: twice", "kitty", 33, 87, 1392, 1056,
         "a=T,f=24,o=z,s=1280,v=960,"},
        // 120 cells of 6, not the 724 pixels the driver says; 37 rows of 13 hold 480.
        {"xterm's 6x13 and its border", "sixel", 40, 120, 724, 524, "\"1;1;720;481#"},
        // 74 rows of 13 hold 960, twice 480.
        {"xterm's 6x13, room for twice", "sixel", 90, 240, 1444, 1174, "\"1;1;1440;962#"},
        {"too few pixels for the frame: text cells", "kitty", 40, 100, 600, 400, CELLS},
        // Cells of 8x10 and a border: 480 rows of pixels, not the 490 the driver says, and
        // one row of cells kept for the hint leaves too few.
        {"the border is no room: text cells", "sixel", 48, 100, 800, 490, CELLS},
    };
    for (const driver_window& w : rows) {
        sandbox box;
        terminal t(box, w.rows, w.cols, {chosen(w.mode)}, {}, w.xpixel, w.ypixel);
        ASSERT_TRUE(t.wait_for(w.shows)) << w.what;
        t.type("k");
        ASSERT_TRUE(t.wait_for(START_LAST)) << w.what;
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
         "a=T,f=24,o=z,s=640,v=480,"},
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
            << r.what;  // the device attributes only as the batch's end
        t.signal(SIGTERM);
        t.wait();
    }
}

// A window resized is sized again from the driver, again without asking.
TEST(ChosenMode, AResizedWindowIsSizedAgain) {
    sandbox box;
    terminal t(box, 40, 100, {chosen("kitty")}, {}, 1000, 800);
    ASSERT_TRUE(t.wait_for("a=T,f=24,o=z,s=640,v=480,"));
    std::size_t mark = t.screen().size();
    t.resize(60, 160, 1600, 1200);
    ASSERT_TRUE(t.wait_for("a=T,f=24,o=z,s=1280,v=960,", PATIENCE_MS, mark));
    EXPECT_EQ(t.screen().find("\x1b[14t"), std::string::npos);
    EXPECT_EQ(t.screen().find(DA1), std::string::npos);
    t.signal(SIGTERM);
    t.wait();
}

// ---- the hint line -------------------------------------------------------------------------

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
    ASSERT_TRUE(t.wait_for(MENU_HINT, PATIENCE_MS, mark));
    EXPECT_EQ(last_row(t, t.screen().rfind("\x1b[?1049h")), MENU_HINT);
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
    ASSERT_TRUE(t.wait_for(EDIT_WORD, PATIENCE_MS, mark));
    t.type("1\r7\r");  // one number, naming no record
    ASSERT_TRUE(
        t.wait_for(MENU_LAST, PATIENCE_MS, mark));  // the menu at once: no key wait after it
    mark = t.screen().rfind("\x1b[?1049h");
    ASSERT_TRUE(t.wait_for(MISSING_WORD, PATIENCE_MS, mark));
    // Its line break a blank, cut to the row.
    EXPECT_EQ(last_row(t, mark),
              " " + to_utf8(missing(7)).substr(1, to_utf8(missing(7)).size() - 2));
    std::size_t before = t.screen().size();
    t.type(DOWN);  // a key answers it: the keys' hint is back
    ASSERT_TRUE(t.wait_for(MENU_HINT, PATIENCE_MS, before));
    EXPECT_EQ(last_row(t, mark), MENU_HINT);
    t.type(ESC);
    EXPECT_EQ(t.wait(), 0);
}

}  // namespace
