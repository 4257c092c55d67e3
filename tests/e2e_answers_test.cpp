// The terminal's answers that are still due when the dialogue moves on: never echoed into a
// typed line, never left in the terminal's input for the shell when the program ends. And what
// a highlight move costs in pixels: only the cells it touches.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/records.h"
#include "support/run.h"
#include "support/texts.h"

namespace {

using namespace e2e;

// A sixel terminal of 100x40 cells of 10x20 pixels, without the pixels in its driver: the
// first batch is answered at once.
const std::string FIRST_BATCH_END = "\x1b[?2;1;0S\x1b[c";
const std::string SIXEL_ANSWER = "\x1b[4;800;1000t\x1b[6;20;10t\x1b[?2;0;1000;1000S\x1b[?62;4;22c";
// After a resize to 110x45 cells: the sizes asked again, answered late.
const std::string RESIZE_BATCH = "\x1b[14t\x1b[16t\x1b[c";
const std::string RESIZE_ANSWER = "\x1b[4;900;1100t\x1b[6;20;10t\x1b[?62;4;22c";

// Past the title page and the start-up dialogue to the first menu, in sixel; where it begins.
std::size_t to_sixel_menu(terminal& t) {
    if (!t.wait_for(FIRST_BATCH_END)) return std::string::npos;
    t.type(SIXEL_ANSWER);
    if (!t.wait_for("\x1bP0;1q")) return std::string::npos;
    t.type("k");
    if (!t.wait_for(START_LAST)) return std::string::npos;
    t.type("2 t.db\r");
    if (!t.wait_for(OK)) return std::string::npos;
    std::size_t mark = t.screen().size();
    t.type("k");
    if (!t.wait_for(HINT_ENTER, PATIENCE_MS, mark)) return std::string::npos;
    return mark;
}

void after_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(AnswersDue, AnAnswerDueAtTheEndNeverReachesTheShell) {
    for (const char* how : {"Esc", "SIGTERM", "SIGHUP"}) {
        sandbox box;
        box.write("t.db", raw::database(1));
        terminal t(box, 40, 100);
        ASSERT_NE(to_sixel_menu(t), std::string::npos) << how;
        std::size_t mark = t.screen().size();
        t.resize(45, 110);
        ASSERT_TRUE(t.wait_for(RESIZE_BATCH, PATIENCE_MS, mark)) << how;
        if (how[0] == 'E')
            t.type(ESC);
        else
            t.signal(how[3] == 'T' ? SIGTERM : SIGHUP);
        after_ms(20);  // the answer, late: the program is ending meanwhile
        t.type(RESIZE_ANSWER);
        t.wait();
        EXPECT_EQ(t.unread_input(), 0u) << how;
    }
}

TEST(AnswersDue, AnAnswerDueWhenALineIsReadIsNotEchoed) {
    sandbox box;
    box.write("t.db", raw::database(1));
    terminal t(box, 40, 100);
    ASSERT_NE(to_sixel_menu(t), std::string::npos);
    std::size_t mark = t.screen().size();
    t.resize(45, 110);
    ASSERT_TRUE(t.wait_for(RESIZE_BATCH, PATIENCE_MS, mark));
    t.type(DOWN + "\r");  // editing: the dialogue reads a line
    after_ms(30);         // while the answer is on its way
    t.type(RESIZE_ANSWER);
    ASSERT_TRUE(t.wait_for(EDIT_WORD, PATIENCE_MS, mark));
    t.type("1\r7\r");  // one number, naming no record: the menu again
    ASSERT_TRUE(t.wait_for(MISSING_WORD, PATIENCE_MS, mark));
    EXPECT_EQ(t.screen().find("900;1100", mark), std::string::npos);  // never echoed
    EXPECT_EQ(t.screen().find(NOT_NUMBER, mark), std::string::npos);  // nor in the line
    t.type(ESC);
    EXPECT_EQ(t.wait(), 0);
}

// ---- what a move sends ---------------------------------------------------------------------
TEST(PixelMoves, ASixelMoveSendsOnlyTheCellsItTouches) {
    sandbox box;
    box.write("t.db", raw::database(1));
    terminal t(box, 40, 100);
    ASSERT_NE(to_sixel_menu(t), std::string::npos);
    std::size_t mark = t.screen().size();
    t.type(DOWN);  // two labels drawn again: the first white, the second green
    std::size_t at = mark;
    for (int image = 0; image < 2; ++image) {
        ASSERT_TRUE(t.wait_for("\x1bP0;1q", PATIENCE_MS, at)) << image;
        at = t.screen().find("\x1bP0;1q", at);
        ASSERT_TRUE(t.wait_for("\x1b\\", PATIENCE_MS, at)) << image;
        // The raster: "1;1;width;height. The frame is 640 wide at scale 1.
        std::size_t r = t.screen().find("\"1;1;", at) + 5;
        int w = std::stoi(t.screen().substr(r));
        EXPECT_GT(w, 0) << image;
        EXPECT_LT(w, 320) << image;  // a label's cells, not the width of the frame
        at = t.screen().find("\x1b\\", at);
    }
    t.type(ESC);
    EXPECT_EQ(t.wait(), 0);
}

}  // namespace
