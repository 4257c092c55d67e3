// The framebuffer's drawing calls: rectangles, both fonts, clipping, the display list.
#include "gfx/graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/png.h"
#include "support/texts.h"
#include "text/cp866.h"

namespace {

using gfx::H;
using gfx::W;

// The main menu as the program draws it: stroked font, size 30, one label every 50 pixels.
constexpr const char* MENU[] = {"new", "edit", "search", "delete", "dir", "exit"};
// Label k is drawn at y = MENU_Y0 + k * MENU_STEP, so "new" (k = 0) starts at 50 and "exit" (k =
// 5) at 300. The tests take the 50 rows from a label's y as its band.
constexpr int MENU_X = 50;
constexpr int MENU_Y0 = 50;
constexpr int MENU_STEP = 50;
constexpr int MENU_SIZE = 30;

// The frame is stored row by row, one byte a pixel: at(3, 2) reads index 2 * W + 3. There is no
// range check here, so a caller whose coordinates may leave the frame must ask inside first.
std::uint8_t at(long long x, long long y) {
    return gfx::pixels()[static_cast<std::size_t>(y * W + x)];
}

// Must come before any index built from shifted coordinates: a negative x would otherwise land in
// the row above instead of failing.
bool inside(long long x, long long y) { return x >= 0 && x < W && y >= 0 && y < H; }

// Positions are kept as indices y * W + x, so two drawings cover the same pixels exactly when
// their sets compare equal.
std::set<int> pixels_of(std::uint8_t c) {
    std::set<int> s;
    for (int i = 0; i < W * H; ++i)
        if (gfx::pixels()[static_cast<std::size_t>(i)] == c) s.insert(i);
    return s;
}

// As both ends belong to the box, its height is bottom - top + 1, and a single lit pixel gives
// left == right and top == bottom.
struct box {
    int left, top, right, bottom;  // inclusive
};

// The smallest box holding every lit pixel, if any.
std::optional<box> ink() {
    // Stays empty on a black frame, which is why the callers assert on the result before they read
    // its sides.
    std::optional<box> b;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (at(x, y) == gfx::BLACK) continue;
            // The first lit pixel gives all four sides their start, so the min and max below need
            // no made-up initial values.
            if (!b) b = box{x, y, x, y};
            b->left = std::min(b->left, x);
            b->right = std::max(b->right, x);
            b->top = std::min(b->top, y);
            b->bottom = std::max(b->bottom, y);
        }
    return b;
}

// outtextxy takes neither colour nor style as an argument, so both are set just before it. They
// stay set afterwards, and nothing here puts the old ones back.
void draw(int font, int size, int x, int y, const char* text, int colour = gfx::WHITE) {
    gfx::setcolor(colour);
    gfx::settextstyle(font, gfx::HORIZ_DIR, size);
    gfx::outtextxy(x, y, text);
}

// A test starts from a reset library and a fresh initgraph. Inside a test, restart alone separates
// the cases of a loop, because initgraph blacks the frame and empties the display list.
class Graphics : public ::testing::Test {
   protected:
    void SetUp() override {
        gfx::reset();
        restart();
    }
    static void restart() {
        // initgraph writes through both pointers or may do so, hence the two variables; their
        // values are dropped here, and the test of refusals makes its own call to look at them.
        int driver = 0, mode = 0;
        gfx::initgraph(&driver, &mode, "");
    }
};

// Compares the whole frame with a rule for each pixel, so a stray pixel far from the outline fails
// the case just as a missing one does.
TEST_F(Graphics, RectangleLightsExactlyItsClippedOutline) {
    struct rect {
        int l, t, r, b;
    };
    // Besides plain outlines, these hold swapped corners, a single point, a one-column line, and
    // shapes partly or wholly off the frame. For {-5, -5, 5, 5} just column 5 and row 5 are
    // visible, 11 pixels in all; the last case has its four sides outside and must light nothing.
    const rect cases[] = {
        {10, 20, 30, 40},     {0, 0, W - 1, H - 1}, {-5, -5, 5, 5},
        {630, 470, 700, 500}, {30, 40, 10, 20},     {100, 100, 100, 100},
        {7, 9, 7, 30},        {-50, 10, -10, 20},   {-1000000, -1000000, 1000000, 1000000},
    };
    for (const rect& c : cases) {
        SCOPED_TRACE(testing::Message() << c.l << "," << c.t << "," << c.r << "," << c.b);
        restart();
        gfx::setcolor(gfx::LIGHTRED);
        gfx::rectangle(c.l, c.t, c.r, c.b);
        // The corners may come in either order: {30, 40, 10, 20} has to give the same outline as
        // {10, 20, 30, 40}.
        const int l = std::min(c.l, c.r), r = std::max(c.l, c.r);
        const int t = std::min(c.t, c.b), b = std::max(c.t, c.b);
        // Mismatches are summed and checked once, so a bad case gives one message instead of one
        // for every wrong pixel.
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool within = x >= l && x <= r && y >= t && y <= b;
                // The sides are tested at their unclipped places. A side beyond the frame
                // therefore matches no pixel, and the frame's own border must not light up in its
                // stead: in {-5, -5, 5, 5} the pixel (0, 2) stays black.
                const bool edge = within && (x == l || x == r || y == t || y == b);
                wrong += at(x, y) != (edge ? gfx::LIGHTRED : gfx::BLACK);
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(Graphics, LabelDrawnAgainInAnotherColourCoversTheSamePixels) {
    struct label {
        int font, size, x, y;
        const char* text;
    };
    // The _866 literals are code page 866 text, one byte a letter, which is how font 0 is indexed.
    // "exit" at 600, 460 lies close to the corner, so recolouring is tried near the clipping edges
    // too.
    const label cases[] = {
        {gfx::SMALL_FONT, MENU_SIZE, MENU_X, 150, "search"},
        {gfx::SMALL_FONT, 7, 3, 3, "Hello, World! {g|j} 0123456789"},
        {gfx::SMALL_FONT, MENU_SIZE, 600, 460, "exit"},
        {gfx::DEFAULT_FONT, 3, 100, 100, "КУРСОВА РОБОТА"_866},
    };
    for (const label& c : cases) {
        SCOPED_TRACE(c.text);
        restart();
        draw(c.font, c.size, c.x, c.y, c.text, gfx::GREEN);
        const std::set<int> first = pixels_of(gfx::GREEN);
        // No restart comes between the two draws: the white text has to cover the green left in
        // the frame, pixel for pixel.
        draw(c.font, c.size, c.x, c.y, c.text, gfx::WHITE);
        // Without this check a label that drew nothing would pass, since two empty sets are equal.
        EXPECT_FALSE(first.empty());
        EXPECT_EQ(pixels_of(gfx::WHITE), first);
        EXPECT_TRUE(pixels_of(gfx::GREEN).empty());
    }
}

TEST_F(Graphics, MenuLabelsKeepToTheirOwnLines) {
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(MENU[k]);
        restart();
        const int y = MENU_Y0 + k * MENU_STEP;
        draw(gfx::SMALL_FONT, MENU_SIZE, MENU_X, y, MENU[k]);
        const auto b = ink();
        ASSERT_TRUE(b);
        EXPECT_GE(b->top, y);
        EXPECT_LT(b->bottom, y + MENU_STEP);  // the next label starts there
        // The sides are inclusive, hence the + 1; a label must have ink over at least 24 of its 50
        // rows.
        EXPECT_GE(b->bottom - b->top + 1, 24) << "too small to read comfortably";
        EXPECT_GE(b->left, MENU_X);
        // restart emptied the list, so the label just drawn is entry 0. Its x2 and y2 are the last
        // column and row of the noted box, which must hold the ink and still end above the next
        // label.
        const gfx::item& it = gfx::list().items[0];
        EXPECT_LT(it.y2, y + MENU_STEP);
        EXPECT_LE(b->right, it.x2);
        EXPECT_LE(b->bottom, it.y2);
    }
}

// The box textextent reports must hold all the ink, or the presenter would show cut glyphs.
TEST_F(Graphics, TextExtentHoldsAllInk) {
    struct style {
        int font, size;
    };
    const style cases[] = {{gfx::SMALL_FONT, 1},  {gfx::SMALL_FONT, 5},   {gfx::SMALL_FONT, 30},
                           {gfx::SMALL_FONT, 64}, {gfx::DEFAULT_FONT, 1}, {gfx::DEFAULT_FONT, 10}};
    // The text starts 20 pixels in from the left and top, and the scan goes 20 pixels past the
    // reported box, so ink that leaks out on any side can be seen.
    constexpr int X = 20, Y = 20, MARGIN = 20;
    for (const style& s : cases) {
        // Byte 0 would end the string, so the bytes run from 1. The 'g' after each one adds a
        // descender and makes the advance between two glyphs count.
        for (int ch = 1; ch < 256; ++ch) {
            const char text[] = {static_cast<char>(ch), 'g', '\0'};
            SCOPED_TRACE(testing::Message()
                         << "font " << s.font << " size " << s.size << " byte " << ch);
            restart();
            draw(s.font, s.size, X, Y, text);
            const gfx::extent e = gfx::textextent(s.font, s.size, text);
            int outside = 0;
            for (int y = 0; y < std::min(H, Y + e.h + MARGIN); ++y)
                for (int x = 0; x < std::min(W, X + e.w + MARGIN); ++x)
                    if (at(x, y) != gfx::BLACK)
                        outside += x < X || x >= X + e.w || y < Y || y >= Y + e.h;
            // An ASSERT leaves the test at the first bad byte; otherwise one faulty style could
            // report up to 255 failures.
            ASSERT_EQ(outside, 0);
        }
    }
}

TEST_F(Graphics, TextAtTheEdgesShowsOnlyItsVisiblePart) {
    struct clip {
        int font, size;
        const char* text;
        int x, y;  // where the clipped copy goes
    };
    const clip cases[] = {
        {gfx::DEFAULT_FONT, 3, "Жук"_866, -10, -7},
        {gfx::DEFAULT_FONT, 10, "Ab", W - 100, H - 40},
        {gfx::SMALL_FONT, MENU_SIZE, "search", -20, -15},
        {gfx::SMALL_FONT, 64, "Wg", W - 60, H - 50},
        {gfx::SMALL_FONT, MENU_SIZE, "far", -1000000, 10},
        {gfx::DEFAULT_FONT, 2, "far", 10, 1000000},
    };
    constexpr int RX = 10, RY = 10;  // where the whole reference copy fits
    for (const clip& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " at " << c.x << "," << c.y);
        restart();
        draw(c.font, c.size, RX, RY, c.text);
        const auto pixels = gfx::pixels();
        // The reference is copied out of the frame because the restart below blacks it.
        const std::vector<std::uint8_t> reference(pixels.begin(), pixels.end());
        restart();
        draw(c.font, c.size, c.x, c.y, c.text);
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Maps a screen pixel back to the reference copy. For the text at x = -10, screen
                // column 0 gives sx = 0 + 10 + 10 = 20, which is 10 columns into the reference
                // text at RX = 10: exactly the part cut off on the left.
                const long long sx = x - static_cast<long long>(c.x) + RX;
                const long long sy = y - static_cast<long long>(c.y) + RY;
                // A pixel that maps outside the reference frame must be black. For the text at x =
                // -1000000 that holds for the whole screen, so nothing at all may be drawn.
                const std::uint8_t want =
                    inside(sx, sy) ? reference[static_cast<std::size_t>(sy * W + sx)] : 0;
                wrong += at(x, y) != want;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(Graphics, BitmapTextIsTheGlyphMagnified) {
    // 0x01 has no glyph of its own, so the fallback box is checked for magnification as well.
    const std::uint8_t chars[] = {'A', 'g', 0x86 /*Ж*/, 0x99 /*Щ*/, 0xF5 /*ї*/, 0xFC /*№*/, 0x01};
    constexpr int X = 17, Y = 23;
    for (const int size : {1, 3, 10}) {
        for (const std::uint8_t ch : chars) {
            SCOPED_TRACE(testing::Message() << "byte " << int(ch) << " size " << size);
            restart();
            const char text[] = {static_cast<char>(ch), '\0'};
            draw(gfx::DEFAULT_FONT, size, X, Y, text);
            const auto rows = gfx::glyph(ch);
            int wrong = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    // Integer division rounds toward zero: at size 3, x = 16 gives (16 - 17) / 3 =
                    // 0, not -1. Column 0 would thus reach left of the text, and so cell tests x
                    // >= X and y >= Y rather than the signs of c and r.
                    const int c = (x - X) / size, r = (y - Y) / size;
                    const bool cell = x >= X && y >= Y && c < 8 && r < 8;
                    // The top bit of a row is its leftmost column. At size 3, x = 24 gives c = 2
                    // and the mask 0x20. cell comes first in the condition, as r may be no valid
                    // row index without it.
                    const bool on = cell && (rows[static_cast<std::size_t>(r)] & (0x80 >> c));
                    wrong += at(x, y) != (on ? gfx::WHITE : gfx::BLACK);
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST_F(Graphics, TitleTextStaysInItsCell) {
    draw(gfx::DEFAULT_FONT, 1, 275, 450, "ДУБЕЛ-2002"_866);
    const auto b = ink();
    ASSERT_TRUE(b);
    EXPECT_GE(b->left, 275);
    EXPECT_GE(b->top, 450);
    // Ten characters of 8 pixels each: the ink must end before column 355.
    EXPECT_LT(b->right, 275 + 10 * 8);
    EXPECT_LT(b->bottom, 450 + 8);

    const gfx::extent e = gfx::textextent(gfx::DEFAULT_FONT, 3, "КУРСОВА РОБОТА"_866);
    EXPECT_EQ(e.h, 24);
    // 14 characters, each 8 * 3 = 24 pixels wide. textextent is given font and size directly, so
    // the style set by draw above plays no part.
    EXPECT_EQ(e.w, 14 * 24);
}

TEST(Font0, CoversThePrintableAsciiAndTheCyrillicPage) {
    struct range {
        int from, to;  // inclusive
        bool own;
    };
    // Together the ranges cover all 256 byte values once, so a glyph added to or dropped from the
    // font shows up here.
    const range cases[] = {
        {0x20, 0x7E, true},  {0x80, 0xAF, true},  {0xE0, 0xF8, true},
        {0xFC, 0xFC, true},  {0x00, 0x1F, false}, {0x7F, 0x7F, false},
        {0xB0, 0xDF, false}, {0xF9, 0xFB, false}, {0xFD, 0xFF, false},
    };
    for (const range& r : cases)
        for (int ch = r.from; ch <= r.to; ++ch)
            EXPECT_EQ(gfx::has_glyph(static_cast<std::uint8_t>(ch)), r.own) << "byte " << ch;

    // A title byte without its own glyph would appear as the fallback box. The casts matter
    // because char may be signed, which would make the Cyrillic bytes negative.
    for (const auto& line : e2e::TITLE)
        for (const char* p = line.text; *p != '\0'; ++p)
            EXPECT_TRUE(gfx::has_glyph(static_cast<std::uint8_t>(*p)))
                << "byte " << int(static_cast<std::uint8_t>(*p)) << " in " << line.text;
}

// Copies the glyph's eight rows into a vector, so that glyphs can be compared with == and a failed
// check prints their bytes.
std::vector<std::uint8_t> bits(std::uint8_t ch) {
    const auto g = gfx::glyph(ch);
    return {g.begin(), g.end()};
}

// One differing pixel is enough to pass. The small letters are covered here, as the test of all
// pairs below takes just capitals.
TEST(Font0, LookAlikeLettersDiffer) {
    const char* pairs[] = {"ИЙ"_866, "ШЩ"_866, "ЕЄ"_866, "ЬЪ"_866, "ЬЫ"_866, "ЪЫ"_866,
                           "ЕЁ"_866, "УЎ"_866, "ий"_866, "шщ"_866, "еє"_866, "ьъ"_866,
                           "её"_866, "уў"_866, "Її"_866, "ЦЩ"_866, "ЗЭ"_866, "ЭЄ"_866};
    for (const char* p : pairs) {
        EXPECT_NE(bits(static_cast<std::uint8_t>(p[0])), bits(static_cast<std::uint8_t>(p[1])))
            << int(static_cast<std::uint8_t>(p[0])) << " vs "
            << int(static_cast<std::uint8_t>(p[1]));
    }
}

TEST(Font0, EveryCapitalAndEveryGlyphIsItsOwn) {
    std::vector<std::uint8_t> capitals;
    // The 32 capitals at 0x80 to 0x9F and the four at 0xF0, 0xF2, 0xF4 and 0xF6 make 36 letters,
    // or 630 pairs.
    for (int ch = 0x80; ch <= 0x9F; ++ch) capitals.push_back(static_cast<std::uint8_t>(ch));
    for (int ch : {0xF0, 0xF2, 0xF4, 0xF6}) capitals.push_back(static_cast<std::uint8_t>(ch));
    for (std::size_t a = 0; a < capitals.size(); ++a)
        for (std::size_t b = a + 1; b < capitals.size(); ++b)
            EXPECT_NE(bits(capitals[a]), bits(capitals[b]))
                << int(capitals[a]) << " vs " << int(capitals[b]);

    // A glyph of its own that looks like the fallback box, or is blank, would hide a gap.
    const auto fallback = bits(0x00);
    const std::vector<std::uint8_t> blank(8, 0);
    // Starts after the space, 0x20, which has a glyph of its own that is rightly blank.
    for (int ch = 0x21; ch < 256; ++ch) {
        if (!gfx::has_glyph(static_cast<std::uint8_t>(ch))) continue;
        EXPECT_NE(bits(static_cast<std::uint8_t>(ch)), fallback) << "byte " << ch;
        EXPECT_NE(bits(static_cast<std::uint8_t>(ch)), blank) << "byte " << ch;
    }
}

TEST_F(Graphics, EachDrawingCallAppendsOneItem) {
    gfx::setcolor(gfx::MAGENTA);
    gfx::rectangle(30, 40, 10, 20);
    ASSERT_EQ(gfx::list().n, 1);
    const gfx::item& r = gfx::list().items[0];
    EXPECT_EQ(r.kind, gfx::item::RECT);
    EXPECT_EQ(r.colour, gfx::MAGENTA);
    // The corners were given as 30, 40, 10, 20; the entry holds them sorted, so x <= x2 and y <=
    // y2.
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, 20);
    EXPECT_EQ(r.x2, 30);
    EXPECT_EQ(r.y2, 40);

    draw(gfx::SMALL_FONT, MENU_SIZE, 50, 60, "edit", gfx::YELLOW);
    ASSERT_EQ(gfx::list().n, 2);
    const gfx::item& t = gfx::list().items[1];
    const gfx::extent e = gfx::textextent(gfx::SMALL_FONT, MENU_SIZE, "edit");
    EXPECT_EQ(t.kind, gfx::item::TEXT);
    EXPECT_EQ(t.colour, gfx::YELLOW);
    EXPECT_EQ(t.font, gfx::SMALL_FONT);
    EXPECT_EQ(t.size, MENU_SIZE);
    EXPECT_EQ(t.x, 50);
    EXPECT_EQ(t.y, 60);
    // The extent is a size while x2 and y2 are inclusive, hence the - 1 on both.
    EXPECT_EQ(t.x2, 50 + e.w - 1);
    EXPECT_EQ(t.y2, 60 + e.h - 1);
    EXPECT_STREQ(t.text, "edit");

    // The length has to stay above TEXT_MAX - 1, or nothing would be cut and the checks below
    // would test no limit.
    const std::string long_text(300, 'x');
    draw(gfx::DEFAULT_FONT, 1, 0, 0, long_text.c_str(), 16 + gfx::CYAN);  // colour wraps to 0..15
    ASSERT_EQ(gfx::list().n, 3);
    EXPECT_EQ(gfx::list().items[2].colour, gfx::CYAN);
    // A text is kept, and drawn, to TEXT_MAX - 1 characters: the note and the pixels agree.
    const std::size_t kept = gfx::TEXT_MAX - 1;
    EXPECT_EQ(std::string(gfx::list().items[2].text), long_text.substr(0, kept));
    // At size 1 a character is 8 pixels wide and the text starts at 0, so the last column follows
    // from the kept characters, not from the 300 passed in.
    EXPECT_EQ(gfx::list().items[2].x2, static_cast<int>(kept) * 8 - 1);
    EXPECT_EQ(gfx::list().dirty_from, 0);  // nothing was shown yet

    restart();
    EXPECT_EQ(gfx::list().n, 0);
    EXPECT_EQ(gfx::list().dirty_from, 0);
    EXPECT_EQ(pixels_of(gfx::BLACK).size(), static_cast<std::size_t>(W * H));
}

TEST_F(Graphics, FullListReplacesTheEntryARedrawnLabelRepeats) {
    draw(gfx::SMALL_FONT, MENU_SIZE, MENU_X, MENU_Y0, MENU[0], gfx::WHITE);
    // The label holds entry 0 and these rectangles fill the rest. Each has its own x, so none
    // repeats another and the order can be checked afterwards.
    for (int k = 1; k < gfx::MAX_ITEMS; ++k) gfx::rectangle(k, 0, k, 1);
    ASSERT_EQ(gfx::list().n, gfx::MAX_ITEMS);
    gfx::mark_shown();  // as the screen does once it has shown everything

    // Same text, place and style in a new colour: the old entry 0 goes, the others move down by
    // one, and the new one takes the freed last place. No entry is added, so the count stays at
    // MAX_ITEMS.
    draw(gfx::SMALL_FONT, MENU_SIZE, MENU_X, MENU_Y0, MENU[0], gfx::GREEN);
    EXPECT_EQ(gfx::list().n, gfx::MAX_ITEMS);
    EXPECT_EQ(gfx::list().dirty_from, gfx::MAX_ITEMS - 1);  // just the label is to be shown again
    const gfx::item& last = gfx::list().items[gfx::MAX_ITEMS - 1];
    EXPECT_EQ(last.kind, gfx::item::TEXT);
    EXPECT_EQ(last.colour, gfx::GREEN);
    EXPECT_EQ(gfx::list().items[0].kind, gfx::item::RECT);
    // This is the rectangle drawn with k = 1, which stood at index 1 before the label's old entry
    // was removed.
    EXPECT_EQ(gfx::list().items[0].x, 1);  // the rest kept their order

    // Something new cannot be noted any more, but it is still drawn and nothing old is lost.
    draw(gfx::SMALL_FONT, MENU_SIZE, MENU_X, 400, "dir", gfx::RED);
    EXPECT_EQ(gfx::list().n, gfx::MAX_ITEMS);
    EXPECT_EQ(gfx::list().items[gfx::MAX_ITEMS - 1].colour, gfx::GREEN);
    EXPECT_FALSE(pixels_of(gfx::RED).empty());
}

// initgraph reports what the screen said of the terminal, once per graphresult, and on a
// refusal the driver number is the failure too; the frame is cleared either way.
TEST_F(Graphics, InitgraphReportsTheScreensRefusalOnce) {
    const int results[] = {gfx::grDumbTerm, gfx::grNoTerm, gfx::grOk};
    for (const int result : results) {
        // Puts something in the list first, so that finding it empty after initgraph proves that
        // it was cleared.
        gfx::rectangle(1, 1, 2, 2);
        gfx::refuse_start(result);
        int driver = 0, mode = 0;
        gfx::initgraph(&driver, &mode, "");
        EXPECT_EQ(gfx::list().n, 0);
        // The order of these two calls counts: reading the result also sets it back to grOk, so
        // the second call must no longer see the refusal.
        EXPECT_EQ(gfx::graphresult(), result);
        EXPECT_EQ(gfx::graphresult(), gfx::grOk);
        // driver went in as 0. It comes back positive on success and holds the failure code after
        // a refusal.
        EXPECT_EQ(driver > 0, result == gfx::grOk);
        if (result != gfx::grOk) {
            EXPECT_EQ(driver, result);
        }
    }
    gfx::reset();
    int driver = 0, mode = 0;
    gfx::initgraph(&driver, &mode, "");
    EXPECT_EQ(gfx::graphresult(), gfx::grOk);  // a reset takes the refusal back
    EXPECT_STRNE(gfx::grapherrormsg(gfx::grOk), gfx::grapherrormsg(gfx::grDumbTerm));
}

// Writes the frame as a picture to look at and reads it back: it must be the frame.
std::vector<std::uint8_t> snapshot(const std::filesystem::path& path) {
    // write_png is given just a path and takes the frame as it is now, so a snapshot must come
    // before the next restart.
    write_png(path.string());
    std::vector<std::uint8_t> pic = read_png(path.string());
    EXPECT_TRUE(std::equal(pic.begin(), pic.end(), gfx::pixels().begin())) << path;
    return pic;
}

// Pixels are unsigned bytes, so -1 can never be the number of a real colour.
constexpr int ANY_INK = -1;

// The pixels of colour c (ANY_INK: of any colour but black) in [left, right) x [top, bottom).
int count(const std::vector<std::uint8_t>& pic, int c, int left, int top, int right, int bottom) {
    int n = 0;
    // The right and bottom ends are exclusive, and the area is clamped to the frame, so a caller
    // may pass a cell that reaches past an edge without reading outside pic.
    for (int y = std::max(top, 0); y < std::min(bottom, H); ++y)
        for (int x = std::max(left, 0); x < std::min(right, W); ++x) {
            const int p = pic[static_cast<std::size_t>(y * W + x)];
            n += c == ANY_INK ? p != gfx::BLACK : p == c;
        }
    return n;
}

// Pictures for a person to look at (build/artifacts/), each checked for what it must show;
// the checks above are what guard the drawing itself.
TEST_F(Graphics, WritesPicturesOfTheMenuAndTheFonts) {
    const std::filesystem::path dir = EQUIPDB_ARTIFACTS;
    std::filesystem::create_directories(dir);

    // The menu: each label on its own line, the first green, the others white.
    for (int k = 0; k < 6; ++k)
        draw(gfx::SMALL_FONT, MENU_SIZE, MENU_X, MENU_Y0 + k * MENU_STEP, MENU[k],
             k == 0 ? gfx::GREEN : gfx::WHITE);
    const auto menu = snapshot(dir / "menu.png");
    for (int k = 0; k < 6; ++k) {
        const int top = MENU_Y0 + k * MENU_STEP, bottom = top + MENU_STEP;
        const int colour = k == 0 ? gfx::GREEN : gfx::WHITE;
        const int ink = count(menu, ANY_INK, 0, top, W, bottom);
        EXPECT_GT(ink, 0) << MENU[k];
        // The label's colour accounts for all the ink in its band, so no other colour is there.
        EXPECT_EQ(count(menu, colour, 0, top, W, bottom), ink) << MENU[k];
    }
    EXPECT_EQ(count(menu, ANY_INK, 0, 0, W, MENU_Y0), 0);

    // Font 0: every byte in its 16x16 cell, its glyph's bits each 2x2 pixels, white where the
    // font has a glyph of its own and dark grey where it falls back; then text lines.
    restart();
    for (int ch = 1; ch < 256; ++ch) {
        const char text[] = {static_cast<char>(ch), '\0'};
        const bool own = gfx::has_glyph(static_cast<std::uint8_t>(ch));
        // Cells are 24 pixels apart and a glyph takes 16, which leaves a gap of 8. Byte 0x41 is
        // column 1, row 4, and goes to x = 32, y = 104. The grid ends before 392 both ways, clear
        // of the yellow line at y = 400 and the text at x = 400.
        draw(gfx::DEFAULT_FONT, 2, 8 + ch % 16 * 24, 8 + ch / 16 * 24, text,
             own ? gfx::WHITE : gfx::DARKGRAY);
    }
    draw(gfx::DEFAULT_FONT, 3, 8, 400, "ЇїЄєИЙШЩ"_866, gfx::YELLOW);
    // The title page's lines, then every letter the font has, in sentences.
    std::vector<const char*> lines;
    for (const auto& line : e2e::TITLE) lines.push_back(line.text);
    for (const char* pangram : {"Съешь же ещё этих мягких"_866, "французских булок, да выпей"_866,
                                "Їжак, гава? Є щука й ўюн."_866})
        lines.push_back(pangram);
    for (std::size_t k = 0; k < lines.size(); ++k)
        draw(gfx::DEFAULT_FONT, 1, 400, 8 + static_cast<int>(k) * 12, lines[k]);
    const auto font0 = snapshot(dir / "font0.png");
    for (int ch = 1; ch < 256; ++ch) {
        const int x = 8 + ch % 16 * 24, y = 8 + ch / 16 * 24;
        // A set bit becomes 2x2 pixels, hence the factor 4 below. This local count hides the
        // function of the same name.
        int bits = 0;
        for (std::uint8_t row : gfx::glyph(static_cast<std::uint8_t>(ch)))
            bits += std::popcount(row);
        const int colour =
            gfx::has_glyph(static_cast<std::uint8_t>(ch)) ? gfx::WHITE : gfx::DARKGRAY;
        EXPECT_EQ(count(font0, colour, x, y, x + 16, y + 16), 4 * bits) << "byte " << ch;
        // The wider 24x24 area must hold no more ink than the glyph itself, so the gaps are empty
        // and no second colour is in the cell.
        EXPECT_EQ(count(font0, ANY_INK, x, y, x + 24, y + 24), 4 * bits) << "byte " << ch;
    }
    EXPECT_GT(count(font0, gfx::YELLOW, 8, 400, W, 424), 0);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const int y = 8 + static_cast<int>(k) * 12;
        EXPECT_GT(count(font0, gfx::WHITE, 400, y, W, y + 8), 0) << lines[k];
        // Lines are 12 rows apart and glyphs 8 high; the 4 rows between must stay black.
        EXPECT_EQ(count(font0, ANY_INK, 400, y + 8, W, y + 12), 0) << lines[k];
    }

    // Font 2: the printable ASCII at the menu's size, and two sentences, all white.
    restart();
    int nlines = 0;
    // The 95 characters from 0x20 to 0x7E make lines of 24, 24, 24 and 23; the min cuts the last
    // one before 0x7F. The lines start at y = 4, 54, 104 and 154, so their bands end at 204, above
    // the first sentence at 220.
    for (int ch = 0x20; ch < 0x7F; ch += 24, ++nlines) {
        std::string text;
        for (int c = ch; c < std::min(ch + 24, 0x7F); ++c) text += static_cast<char>(c);
        draw(gfx::SMALL_FONT, MENU_SIZE, 4, 4 + nlines * MENU_STEP, text.c_str());
    }
    draw(gfx::SMALL_FONT, 12, 4, 220, "The quick brown fox jumps over the lazy dog.");
    draw(gfx::SMALL_FONT, 8, 4, 245, "Size 8: Pack my box with five dozen liquor jugs!");
    const auto font2 = snapshot(dir / "font2.png");
    // Equal counts over the whole frame mean that all the ink is white.
    EXPECT_EQ(count(font2, gfx::WHITE, 0, 0, W, H), count(font2, ANY_INK, 0, 0, W, H));
    for (int k = 0; k < nlines; ++k)
        EXPECT_GT(count(font2, gfx::WHITE, 0, 4 + k * MENU_STEP, W, 4 + (k + 1) * MENU_STEP), 0)
            << "line " << k;
    EXPECT_GT(count(font2, gfx::WHITE, 0, 220, W, 245), 0);
    EXPECT_GT(count(font2, gfx::WHITE, 0, 245, W, H), 0);

    for (const char* name : {"menu.png", "font0.png", "font2.png"})
        EXPECT_GT(std::filesystem::file_size(dir / name), 100u) << name;
}

}  // namespace
