// The title page: its pixels in the frame, a snapshot to look at, and its layout on a terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/graphics.h"
#include "shell/shell.h"
#include "support/png.h"
#include "support/run.h"
#include "support/texts.h"
#include "support/vt.h"

namespace {

struct TitlePage : ::testing::Test {
    void SetUp() override {
        gfx::reset();
        int d = 0, m = 0;
        gfx::initgraph(&d, &m, "");
        titul_page();
    }
    static int px(int x, int y) { return gfx::pixels()[static_cast<std::size_t>(y * gfx::W + x)]; }
};

TEST_F(TitlePage, FrameCornersAndNothingOutside) {
    EXPECT_EQ(px(10, 10), gfx::BLUE);
    EXPECT_EQ(px(630, 467), gfx::BLUE);
    EXPECT_EQ(px(630, 10), gfx::BLUE);
    EXPECT_EQ(px(10, 467), gfx::BLUE);
    for (int y = 0; y < gfx::H; ++y)
        for (int x = 0; x < gfx::W; ++x)
            if (x < 10 || x > 630 || y < 10 || y > 467) {
                ASSERT_EQ(px(x, y), gfx::BLACK) << x << "," << y;
            }
}

TEST_F(TitlePage, LastLineStartsAtItsCorner) {
    // The bottom line is the only green below y = 400: its ink stays in its 8-pixel cell row.
    int top = gfx::H, left = gfx::W, bottom = -1;
    for (int y = 400; y < gfx::H; ++y)
        for (int x = 0; x < gfx::W; ++x)
            if (px(x, y) == gfx::GREEN) {
                top = std::min(top, y);
                left = std::min(left, x);
                bottom = std::max(bottom, y);
            }
    EXPECT_GE(top, 450);
    EXPECT_GE(left, 275);
    EXPECT_LE(bottom, 457);
    EXPECT_LE(left, 275 + 7);  // the first glyph begins within its cell
}

TEST_F(TitlePage, HeadingIsThreeTimesTheSize) {
    const gfx::item& h = gfx::list().items[1];
    EXPECT_EQ(h.size, 3);
    EXPECT_EQ(h.y2 - h.y + 1, 24);
    EXPECT_EQ(gfx::list().n, 10);  // the frame and nine texts, in drawing order
    EXPECT_EQ(gfx::list().items[0].kind, gfx::item::RECT);
}

// A picture to look at (build/artifacts/title.png), and it shows the page: nothing but the
// blue frame and each line's ink, in the line's colour, within the box its text takes.
TEST_F(TitlePage, Snapshot) {
    std::filesystem::create_directories(EQUIPDB_ARTIFACTS);
    const std::string path = std::string(EQUIPDB_ARTIFACTS) + "/title.png";
    write_png(path);
    const std::vector<std::uint8_t> pic = read_png(path);
    ASSERT_TRUE(std::equal(pic.begin(), pic.end(), gfx::pixels().begin()));
    auto at = [&](int x, int y) { return pic[static_cast<std::size_t>(y * gfx::W + x)]; };

    std::vector<int> ink(std::size(e2e::TITLE), 0);
    int stray = 0;
    for (int y = 0; y < gfx::H; ++y)
        for (int x = 0; x < gfx::W; ++x) {
            const int c = at(x, y);
            if (c == gfx::BLACK) continue;
            const bool frame = ((x == 10 || x == 630) && y >= 10 && y <= 467) ||
                               ((y == 10 || y == 467) && x >= 10 && x <= 630);
            bool placed = frame && c == gfx::BLUE;
            for (std::size_t k = 0; k < ink.size() && !placed; ++k) {
                const e2e::title_line& line = e2e::TITLE[k];
                const gfx::extent e = gfx::textextent(gfx::DEFAULT_FONT, line.size, line.text);
                if (x >= line.x && x < line.x + e.w && y >= line.y && y < line.y + e.h &&
                    c == line.colour) {
                    ++ink[k];
                    placed = true;
                }
            }
            stray += !placed;
        }
    EXPECT_EQ(stray, 0);
    for (std::size_t k = 0; k < ink.size(); ++k) EXPECT_GT(ink[k], 0) << e2e::TITLE[k].text;
    for (int x = 10; x <= 630; ++x) ASSERT_EQ(at(x, 10), gfx::BLUE) << x;  // the frame's top
}

// On a terminal each text lands at the cell of its pixel position, inside the box-drawn frame.
void check_layout(int rows, int cols) {
    e2e::sandbox box;
    e2e::terminal t(box, rows, cols);
    ASSERT_TRUE(t.wait_for("2002"));
    e2e::grid g(rows, cols);
    g.feed(t.screen());
    int left = 10 * cols / 640, right = 630 * cols / 640, top = 10 * rows / 480,
        bottom = 467 * rows / 480;
    EXPECT_EQ(g.at(top, left, 1), "┌");
    EXPECT_EQ(g.at(bottom, right, 1), "┘");
    int last_row = -1;
    for (const auto& line : e2e::TITLE) {
        const std::string s = e2e::to_utf8(line.text);
        auto [r, c] = g.find(s);
        ASSERT_GE(r, 0) << s;
        const int len = static_cast<int>(std::strlen(line.text));
        if (line.size > 1) {
            // A magnified text stands centred on the cells its pixels span, as on the page.
            const int first = line.x * cols / 640,
                      last = (line.x + len * 8 * line.size - 1) * cols / 640;
            EXPECT_LE(std::abs(2 * c + len - (first + last + 1)), 1) << s;
        } else {
            EXPECT_EQ(c, line.x * cols / 640) << s;  // every other text at the cell of its corner
        }
        EXPECT_GE(r, line.y * rows / 480) << s;  // moved down only to keep clear of another
        EXPECT_GT(r, top) << s;
        EXPECT_LT(r, bottom) << s;
        EXPECT_LT(c + static_cast<int>(s.size()) / 2, right) << s;
        if (line.x == 440) {
            EXPECT_GT(r, last_row) << s;  // the block keeps its order, a row each
            last_row = r;
        }
    }
    t.type("k");
    ASSERT_TRUE(t.wait_for(e2e::START_LAST));
    t.signal(SIGTERM);
    t.wait();
}

TEST(TitleTerminal, LayoutAt80x24) { check_layout(24, 80); }
TEST(TitleTerminal, LayoutAt120x40) { check_layout(40, 120); }

TEST(TitleTerminal, PipedTheTitleKeyIsTaken) {
    e2e::sandbox box;
    auto r = e2e::run(box, "x1 a.db\nk\x1b");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("\n"), 0u);  // the start-up dialogue follows at once, nothing before
}

TEST(TitleTerminal, DumbTerminalGetsTheGraphicsErrorAndNoFiles) {
    e2e::sandbox box;
    e2e::terminal t(box, 24, 80, {"TERM=dumb"});
    ASSERT_TRUE(t.wait_for(e2e::HALT));
    EXPECT_NE(t.screen().find(e2e::GRAPHICS_ERROR +
                              "TERM=dumb: this terminal cannot show graphics\r\n" + e2e::HALT),
              std::string::npos);
    t.type("k");
    EXPECT_EQ(t.wait(), 1);
    EXPECT_TRUE(std::filesystem::is_empty(box.dir));
    EXPECT_TRUE(e2e::same_modes(t.modes(), t.start_modes()));
}

}  // namespace
