// The menu's key logic, fed keys in-process; the frame's display list shows what it drew.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gfx/graphics.h"
#include "shell/shell.h"
#include "support/dialogue.h"

namespace {

char labels[6][15] = {"new", "edit", "search", "delete", "dir", "exit"};

// Each string decodes to two codes, 0 and then 80 for down or 72 for up. The menu takes what
// follows a first code as the direction, and 80 and 72 are also P and H, which is why "xP" moves
// down in the table below.
const std::string DOWN = "\x1b[B", UP = "\x1b[A";

// n must not be negative: the loop ends only when the count reaches 0.
std::string times(int n, const std::string& s) {
    std::string r;
    while (n--) r += s;
    return r;
}

TEST(Menu, KeyTable) {
    struct row {
        const char* what;
        std::string keys;
        int want;
    };
    const row rows[] = {
        {"Enter first", "\r", 1},
        {"five downs", times(5, DOWN) + "\r", 6},
        {"a sixth down changes nothing", times(6, DOWN) + "\r", 6},
        {"down, up", DOWN + UP + "\r", 1},
        {"up on item 1", UP + "\r", 1},
        {"plain key then P moves down", "xP\r", 2},
        {"plain key then H moves up", "xPxPxH\r", 2},
        {"plain key then Esc: swallowed", "x\x1b\r", 1},
        {"plain key then Enter: swallowed", DOWN + "x\r\r", 2},
        {"Esc anywhere", DOWN + DOWN + "\x1b", 6},
        {"Esc first", "\x1b", 6},
        {"an unknown sequence moves nothing", "\x1b[99~\r", 1},
        {"end of input acts as Esc", DOWN, 6},
        {"end of input after a first code", DOWN + "x", 6},
        {"LF is Enter too", DOWN + "\n", 2},
    };
    for (const auto& r : rows) {
        e2e::dialogue d(r.keys);
        EXPECT_EQ(menu(labels, 6), r.want) << r.what;
        EXPECT_EQ(d.output(), "") << r.what;  // the menu prints nothing on the text screen
    }
}

TEST(Menu, DrawsTheLabelsHighlightOnFirst) {
    e2e::dialogue d("\r");
    menu(labels, 6);
    ASSERT_EQ(gfx::list().n, 6);
    for (int j = 1; j <= 6; ++j) {
        const gfx::item& it = gfx::list().items[j - 1];
        EXPECT_EQ(it.kind, gfx::item::TEXT);
        EXPECT_STREQ(it.text, labels[j - 1]);
        EXPECT_EQ(it.x, 50);
        EXPECT_EQ(it.y, 50 * j);
        EXPECT_EQ(it.font, gfx::SMALL_FONT);
        EXPECT_EQ(it.size, 30);
        EXPECT_EQ(it.colour, j == 1 ? gfx::GREEN : gfx::WHITE);
    }
}

TEST(Menu, AMoveRedrawsExactlyTwoLabels) {
    e2e::dialogue d(DOWN + "\r");
    EXPECT_EQ(menu(labels, 6), 2);
    // Six items from the first drawing and two from the move: the old label in white at index 6,
    // then the new one in green at index 7.
    ASSERT_EQ(gfx::list().n, 8);
    EXPECT_STREQ(gfx::list().items[6].text, "new");
    EXPECT_EQ(gfx::list().items[6].colour, gfx::WHITE);
    EXPECT_STREQ(gfx::list().items[7].text, "edit");
    EXPECT_EQ(gfx::list().items[7].colour, gfx::GREEN);
}

TEST(Menu, UpOnTheFirstItemDrawsNothing) {
    e2e::dialogue d(UP + UP + "\r");
    menu(labels, 6);
    EXPECT_EQ(gfx::list().n, 6);
}

TEST(Menu, EveryCallStartsOnTheFirstItem) {
    {
        // The inner block closes the first dialogue before the second one begins. If the place
        // were kept between calls, the second call would return 3.
        e2e::dialogue d(DOWN + DOWN + "\r");
        EXPECT_EQ(menu(labels, 6), 3);
    }
    e2e::dialogue d("\r");
    EXPECT_EQ(menu(labels, 6), 1);
}

// The count is 3 here, so the 6 cannot come from the number of items; a caller with a shorter menu
// gets a value beyond its last item.
TEST(Menu, EscIsSixWhateverTheItemCount) {
    e2e::dialogue d("\x1b");
    EXPECT_EQ(menu(labels, 3), 6);
}

}  // namespace
