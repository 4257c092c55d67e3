// Sixel and kitty encodings of frame rectangles, decoded back and compared with the frame.
#include "present/pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/graphics.h"
#include "shell/shell.h"
#include "support/imagedecode.h"

namespace {

using gfx::H;
using gfx::W;

const std::span<const pix::rgb, 16> pal(gfx::palette);
// The frame being encoded: the drawing's pixels, or a frame of noise made here.
std::array<std::uint8_t, W * H> noisy{};
// A view, not a copy. start() and noise() point it at their own pixels, and the helpers below
// encode whatever it shows at that moment, so a test has to draw before it encodes.
std::span<const std::uint8_t> frame = gfx::pixels();

// Keeps every byte and the size of the largest piece handed over.
struct capture final : pix::sink {
    std::string bytes;
    std::size_t biggest = 0;
    void put(const char* p, std::size_t n) override {
        bytes.append(p, n);
        biggest = std::max(biggest, n);
    }
};

std::string sixel(pix::rect r, int scale, std::size_t* biggest = nullptr) {
    capture c;
    pix::sixel(c, frame, r, scale, pal);
    if (biggest) *biggest = c.biggest;
    return c.bytes;
}

// The four values differ so that swapped fields show up: check_kitty expects them back in the keys
// i, z, X and Y, in that order.
constexpr pix::kitty_place PLACE = {7, -1, 3, 5};

std::string kitty(pix::rect r, int scale, std::size_t* biggest = nullptr) {
    capture c;
    pix::kitty(c, frame, r, scale, pal, PLACE);
    if (biggest) *biggest = c.biggest;
    return c.bytes;
}

// ---- the frames --------------------------------------------------------------------------
void start() {
    gfx::reset();
    int d = 0, m = 0;
    gfx::initgraph(&d, &m, "");
    // noise() leaves `frame` on its own array, so it must be set back here; otherwise a title
    // drawn after the noise would be encoded as noise.
    frame = gfx::pixels();
}

void title() {
    start();
    titul_page();
}

constexpr const char* LABELS[] = {"new", "edit", "search", "delete", "dir", "exit"};
// The same figures that the menu's tests expect of the program: x 50, y from 50 to 300 in steps of
// 50, size 30. They are a copy, so a change to the menu must be made here too.
constexpr int LABEL_X = 50, LABEL_STEP = 50, LABEL_SIZE = 30;

// The main menu with its first item highlighted, as the program draws it.
void menu() {
    start();
    gfx::settextstyle(gfx::SMALL_FONT, gfx::HORIZ_DIR, LABEL_SIZE);
    for (int j = 1; j <= 6; ++j) {
        gfx::setcolor(j == 1 ? gfx::GREEN : gfx::WHITE);
        gfx::outtextxy(LABEL_X, LABEL_STEP * j, LABELS[j - 1]);
    }
}

// Every colour in every band and short runs everywhere: where bit order and run ends show.
void noise() {
    std::uint32_t s = 12345;
    for (auto& p : noisy) {
        s = s * 1103515245u + 12345u;
        // The shift comes before the &: bits 16 to 19 give a number from 0 to 15, a valid palette
        // index. The lowest bits of such a generator repeat after a few steps and would make a
        // regular pattern.
        p = static_cast<std::uint8_t>(s >> 16 & 15);
    }
    frame = noisy;
}

struct frame_case {
    const char* name;
    void (*draw)();
};
constexpr frame_case FRAMES[] = {{"title", title}, {"menu", menu}, {"noise", noise}};

// What rectangle r at `scale` should decode to: each frame pixel as a scale x scale square.
decode::image expected(pix::rect r, int scale) {
    decode::image img;
    img.w = r.w * scale;
    img.h = r.h * scale;
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            // Integer division gives back the frame pixel: for a rectangle at 3, 7 and scale 2,
            // image pixel 5, 1 comes from frame pixel 3 + 2, 7 + 0. The index is not checked, so r
            // must lie inside the frame; for the clipped cases the callers pass the clipped
            // rectangle.
            const pix::rgb& c = gfx::palette[frame[static_cast<std::size_t>((r.y + y / scale) * W +
                                                                            r.x + x / scale)]];
            img.rgb.insert(img.rgb.end(), {c.r, c.g, c.b});
        }
    return img;
}

// The first pixel where the images differ by more than `tolerance` in a channel, or "".
std::string mismatch(const decode::image& got, const decode::image& want, int tolerance) {
    if (got.w != want.w || got.h != want.h)
        return "size " + std::to_string(got.w) + "x" + std::to_string(got.h) + ", want " +
               std::to_string(want.w) + "x" + std::to_string(want.h);
    for (std::size_t i = 0; i < want.rgb.size(); ++i)
        if (std::abs(got.rgb[i] - want.rgb[i]) > tolerance) {
            // Three values per pixel, row by row: in an image 4 wide, i = 17 is channel 2 of pixel
            // 5, which is column 1 of row 1.
            auto px = static_cast<int>(i / 3);
            return "pixel " + std::to_string(px % want.w) + "," + std::to_string(px / want.w) +
                   " channel " + std::to_string(i % 3) + ": " + std::to_string(got.rgb[i]) +
                   ", want " + std::to_string(want.rgb[i]);
        }
    return "";
}

// Encodes r but compares with `shown`, so clipping is checked along with the pixels. A failed
// ASSERT leaves this function only, and the caller goes on with the next area.
void check_sixel(pix::rect r, int scale, pix::rect shown) {
    std::size_t biggest = 0;
    std::string bytes = sixel(r, scale, &biggest);
    EXPECT_LE(biggest, pix::PIECE);
    decode::sixel_result d = decode::sixel(bytes);
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(d.p, (std::vector<int>{0, 1}));  // P2 = 1: no background fill relied on
    EXPECT_EQ(d.defined_before_data, 16);      // all registers set before any pixel
    // Sixel gives these colours in percent, which cannot hit all 256 levels: 170 is sent as 67 and
    // comes back as 171. Hence the tolerance of 1 here and in the image comparison.
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_LE(std::abs(d.reg[i].r - gfx::palette[i].r), 1) << i;
        EXPECT_LE(std::abs(d.reg[i].g - gfx::palette[i].g), 1) << i;
        EXPECT_LE(std::abs(d.reg[i].b - gfx::palette[i].b), 1) << i;
    }
    EXPECT_EQ(mismatch(d.img, expected(shown, scale), 1), "");
    EXPECT_EQ(d.outside, 0);  // nothing below the rectangle in its last band
    // A 0 in paints would be a pixel left as the terminal had it, as there is no background fill;
    // a 2 would be one colour sent over another.
    EXPECT_EQ(std::count(d.paints.begin(), d.paints.end(), 1),
              static_cast<long>(d.paints.size()));  // each pixel painted once
    EXPECT_EQ(d.empty_selects, 0);                  // no colour sent that a band lacks
    // Rounded up to whole bands of six rows: 100 rows at scale 2 are 200, and 205 / 6 gives 34
    // bands, the last with 2 rows. A '-' stands between bands but not after the last, so there are
    // 33.
    long bands = (shown.h * scale + 5) / 6;
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '-'), bands - 1);
}

void check_kitty(pix::rect r, int scale, pix::rect shown) {
    std::size_t biggest = 0;
    std::string bytes = kitty(r, scale, &biggest);
    EXPECT_LE(biggest, pix::PIECE);
    decode::kitty_result d = decode::kitty(bytes);
    ASSERT_EQ(d.error, "");
    // Tolerance 0: this format carries full 8-bit channels, so nothing is lost by rounding.
    EXPECT_EQ(mismatch(d.img, expected(shown, scale), 0), "");
    const std::map<std::string, std::string> keys = {{"a", "T"},
                                                     {"f", "24"},
                                                     {"o", "z"},
                                                     {"s", std::to_string(shown.w * scale)},
                                                     {"v", std::to_string(shown.h * scale)},
                                                     {"i", "7"},
                                                     {"q", "2"},
                                                     {"C", "1"},
                                                     {"X", "3"},
                                                     {"Y", "5"},
                                                     {"z", "-1"},
                                                     {"m", d.chunk_sizes.size() > 1 ? "1" : "0"}};
    // The maps are compared whole, so a key too many fails as well as a missing one. s and v are
    // in output pixels, after clipping and scaling, and m is 1 only if another chunk follows the
    // first.
    EXPECT_EQ(d.keys, keys);
    // Full chunks but the last: no more chunks than the data needs.
    for (std::size_t i = 0; i + 1 < d.chunk_sizes.size(); ++i) EXPECT_EQ(d.chunk_sizes[i], 4096u);
    EXPECT_GT(d.chunk_sizes.back(), 0u);
}

// `shown` is written out by hand, not taken from the encoder's own clipping. A rectangle from -4
// with size 8 covers -4 to 3 and keeps 0 to 3, so 4; one from column 620 with width 100 keeps the
// 20 columns up to 639.
struct area {
    pix::rect r;
    int scale;
    pix::rect shown;  // r clipped to the frame
    const char* trap;
};
// clang-format off
constexpr area AREAS[] = {
    {{0, 0, W, H}, 1, {0, 0, W, H}, "the whole frame: 80 bands exactly"},
    {{0, 0, W, H}, 2, {0, 0, W, H}, "scale 2: rows repeated inside and across bands, runs doubled"},
    {{0, 50, W, 100}, 2, {0, 50, W, 100}, "a band of rows: 200 rows, the last band 2 rows"},
    {{3, 7, 17, 7}, 1, {3, 7, 17, 7}, "height 7: the last band has one row, none below painted"},
    {{0, 0, W, 5}, 1, {0, 0, W, 5}, "shorter than one band"},
    {{5, 5, 1, 1}, 1, {5, 5, 1, 1}, "1x1: one sixel, one bit"},
    {{5, 5, 1, 1}, 3, {5, 5, 1, 1}, "1x1 at scale 3: three bits, a repeat of 3 left literal"},
    {{600, 470, 40, 10}, 1, {600, 470, 40, 10}, "touching the right and bottom edges"},
    {{630, 470, 10, 10}, 3, {630, 470, 10, 10}, "bottom-right corner at scale 3: 30 rows"},
    {{1, 0, 1, H}, 1, {1, 0, 1, H}, "one column down the whole frame"},
    {{620, 460, 100, 100}, 2, {620, 460, 20, 20}, "past the right and bottom: clipped"},
    {{-4, -4, 8, 8}, 1, {0, 0, 4, 4}, "before the left and top: clipped"},
};
// clang-format on

TEST(Pixels, SixelDecodesToTheFrame) {
    for (const auto& f : FRAMES) {
        f.draw();
        for (const auto& a : AREAS) {
            // The trace adds the frame and the area to a failure, whose own line lies in
            // check_sixel and is the same for each case.
            SCOPED_TRACE(std::string(f.name) + ": " + a.trap);
            check_sixel(a.r, a.scale, a.shown);
        }
    }
}

TEST(Pixels, KittyDecodesToTheFrame) {
    for (const auto& f : FRAMES) {
        f.draw();
        for (const auto& a : AREAS) {
            SCOPED_TRACE(std::string(f.name) + ": " + a.trap);
            check_kitty(a.r, a.scale, a.shown);
        }
    }
}

TEST(Pixels, NothingToShowWritesNothing) {
    struct row {
        pix::rect r;
        int scale;
        const char* trap;
    };
    const row rows[] = {
        {{0, 0, W, H}, 0, "scale 0 would divide by zero"},
        {{0, 0, W, H}, pix::MAX_SCALE + 1, "a scale past any screen"},
        {{W, 0, 10, 10}, 1, "just right of the frame"},
        {{0, H, 10, 10}, 1, "just below the frame"},
        {{10, 10, 0, 5}, 1, "no width"},
        {{10, 10, 5, -1}, 1, "negative height"},
    };
    // A real picture is drawn first, so that a rectangle wrongly let through would have something
    // to write.
    title();
    for (const auto& r : rows) {
        EXPECT_EQ(sixel(r.r, r.scale), "") << r.trap;
        EXPECT_EQ(kitty(r.r, r.scale), "") << r.trap;
    }
}

// A sixel string's data as runs: a sixel `n` times, or (ch 0) anything that ends a run.
struct token {
    char ch;
    int n;
    // True if written with '!': "!4@" gives one token with n = 4, while "@@@@" gives four with n =
    // 1.
    bool repeat;
};
// Starts after the q that opens the data and stops at the ESC of the terminator, with no check for
// the end of the string, so pass complete sixel strings only. "#1!4@$" gives a break, the run of 4
// and another break.
std::vector<token> tokens(const std::string& s) {
    std::vector<token> t;
    auto digit = [&](std::size_t i) { return s[i] >= '0' && s[i] <= '9'; };
    for (std::size_t i = s.find('q') + 1; s[i] != '\x1b';) {
        if (s[i] == '!') {
            int n = std::atoi(&s[++i]);
            while (digit(i)) ++i;
            t.push_back({s[i++], n, true});
        } else if (s[i] >= '?' && s[i] <= '~') {
            t.push_back({s[i++], 1, false});
        } else {
            t.push_back({0, 0, false});
            // A command makes one break together with its numbers, as in "#0;2;0;0;100". The first
            // ++i passes the command byte, so the scan moves on even when no number follows.
            for (++i; digit(i) || s[i] == ';'; ++i) {
            }
        }
    }
    // This closing break is what stops the inner loop of longer_than_needed, which has no bounds
    // check of its own.
    t.push_back({0, 0, false});
    return t;
}

// Where a run of equal sixels is written longer than it need be: split, repeated below 4,
// spelled out from 4 on, or blanks left at the end of a colour row.
std::string longer_than_needed(const std::string& s) {
    auto t = tokens(s);
    for (std::size_t i = 0; i + 1 < t.size();) {
        if (!t[i].ch) {
            ++i;
            continue;
        }
        std::size_t from = i;
        int n = 0;
        bool repeats = false;
        // Joins neighbouring tokens of the same sixel, whichever way they were written: n becomes
        // the run's true length and i - from the number of tokens it took.
        for (; t[i].ch == t[from].ch; ++i) n += t[i].n, repeats |= t[i].repeat;
        std::string at = " at token " + std::to_string(from);
        // '?' paints nothing, so a blank run is needed only to reach a sixel further right.
        if (t[from].ch == '?' && !t[i].ch) return "blanks before the row's end" + at;
        // "!4@" is right for four. "@@@@" fails for taking four tokens and "!2@!2@" for taking
        // two. At three, "!3@" is no shorter than "@@@", so the literal form is wanted there.
        if (n >= 4 && (i - from != 1 || !repeats)) return "a run of " + std::to_string(n) + at;
        if (n < 4 && repeats) return "a repeat of " + std::to_string(n) + at;
    }
    return "";
}

TEST(Pixels, SixelRunsAreShortest) {
    for (const auto& f : FRAMES) {
        f.draw();
        for (int scale : {1, 2, 3}) {
            std::string s = sixel({0, 0, W, H}, scale);
            EXPECT_EQ(longer_than_needed(s), "") << f.name << " at scale " << scale;
        }
    }
}

// Filled out to cell boundaries: the rectangle as it is, black to its right and below it, each
// pixel painted once, the runs as short as ever.
TEST(Pixels, SixelFilledOutWithBlack) {
    const auto& f = FRAMES[0];
    f.draw();
    struct row {
        const char* trap;
        pix::rect r;
        int scale;
        // Counted in output pixels, after scaling. The 50 x 20 rectangle at scale 2 is 100 x 40,
        // so {100, 43} adds three rows and no columns; a 0 asks for nothing in that direction.
        pix::extent at_least;
    };
    const row rows[] = {
        {"wider and taller", {0, 400, W, 80}, 1, {800, 90}},
        {"taller by less than a band", {100, 0, 50, 20}, 2, {100, 43}},
        {"wider only", {0, 0, W, H}, 1, {641, 0}},
        {"smaller than the rectangle: no fill", {0, 0, 64, 48}, 2, {10, 10}},
    };
    for (const row& r : rows) {
        capture c;
        pix::sixel(c, frame, r.r, r.scale, pal, r.at_least);
        decode::sixel_result d = decode::sixel(c.bytes);
        ASSERT_EQ(d.error, "") << r.trap;
        decode::image want = expected(r.r, r.scale);
        const int w = std::max(want.w, r.at_least.w), h = std::max(want.h, r.at_least.h);
        decode::image big;
        big.w = w;
        big.h = h;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                decode::colour k =
                    x < want.w && y < want.h ? want.at(x, y) : decode::colour{0, 0, 0};
                big.rgb.insert(big.rgb.end(), {k.r, k.g, k.b});
            }
        EXPECT_EQ(mismatch(d.img, big, 1), "") << r.trap;
        EXPECT_EQ(std::count(d.paints.begin(), d.paints.end(), 1),
                  static_cast<long>(d.paints.size()))
            << r.trap;
        EXPECT_EQ(d.outside, 0) << r.trap;
        // A run that reaches the rectangle's edge and goes on in the fill must be one run; split
        // there, it would be reported here.
        EXPECT_EQ(longer_than_needed(c.bytes), "") << r.trap;
    }
}

TEST(Pixels, KittyDeleteIsQuietAndFreesTheData) {
    capture c;
    pix::kitty_delete(c, 42);
    std::string error;
    auto cmds = decode::kitty_commands(c.bytes, error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(cmds.size(), 1u);
    const std::map<std::string, std::string> keys = {
        {"a", "d"}, {"d", "I"}, {"i", "42"}, {"q", "2"}};
    EXPECT_EQ(cmds[0].keys, keys);
    EXPECT_EQ(cmds[0].payload, "");
}

// ---- the decoders themselves, on bytes written by hand -----------------------------------
TEST(SixelDecoder, ReadsHandWrittenStrings) {
    // The bits are the character minus 63: '@' is 1, bit 0, and '_' is 32, bit 5. In the percent
    // row, 67 gives 170.85 and 33 gives 84.15, rounded to 171 and 84.
    struct row {
        const char* bytes;
        int x, y;
        decode::colour want;
        const char* trap;
    };
    // clang-format off
    const row rows[] = {
        {"\x1bP0;1q\"1;1;1;6#0;2;0;0;100#0@\x1b\\", 0, 0, {0, 0, 255}, "bit 0 is the top row"},
        {"\x1bP0;1q\"1;1;1;6#0;2;0;0;100#0_\x1b\\", 0, 5, {0, 0, 255}, "bit 5 is the bottom row"},
        {"\x1bP0;1q\"1;1;1;1#3;2;67;33;0#3@\x1b\\", 0, 0, {171, 84, 0}, "percent rounding"},
        {"\x1bP0;1q\"1;1;1;1#3;1;120;50;100#3@\x1b\\", 0, 0, {255, 0, 0}, "HLS hue 120 is red"},
        {"\x1bP0;1q\"1;1;1;1#3;1;240;50;100#3@\x1b\\", 0, 0, {0, 255, 0}, "HLS hue 240 is green"},
        {"\x1bP0;1q\"1;1;1;1#3;1;0;50;100#3@\x1b\\", 0, 0, {0, 0, 255}, "HLS hue 0 is blue"},
        {"\x1bP0;1q\"1;1;1;1#3;1;0;100;0#3@\x1b\\", 0, 0, {255, 255, 255}, "HLS full light"},
        {"\x1bP0;1q\"1;1;5;1#1;2;100;0;0#2;2;0;100;0#1!4@$#2???@\x1b\\", 3, 0, {0, 255, 0},
         "'$' goes back left; a later colour wins"},
        {"\x1bP0;1q\"1;1;1;12#1;2;100;0;0#1?-@\x1b\\", 0, 6, {255, 0, 0}, "'-' goes 6 rows down"},
        {"\x1bP0;1q\"1;1;6;1#1;2;100;0;0#1?!0@\x1b\\", 1, 0, {255, 0, 0}, "a repeat of 0 is 1"},
    };
    // clang-format on
    for (const auto& r : rows) {
        auto d = decode::sixel(r.bytes);
        ASSERT_EQ(d.error, "") << r.trap;
        decode::colour c = d.img.at(r.x, r.y);
        EXPECT_EQ(c.r, r.want.r) << r.trap;
        EXPECT_EQ(c.g, r.want.g) << r.trap;
        EXPECT_EQ(c.b, r.want.b) << r.trap;
    }
}

// Neither fault makes the decoder report an error, so check_sixel has to look at the counts
// itself, and asks for 0 outside and 0 empty selects.
TEST(SixelDecoder, CountsWhatATerminalForgives) {
    // Six bits on a 4-row raster: two clipped. Register 2 selected and never used.
    auto d = decode::sixel("\x1bP0;1q\"1;1;1;4#1;2;0;0;0#2;2;0;0;0#2$#1~\x1b\\");
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(d.outside, 2);
    EXPECT_EQ(d.empty_selects, 1);
    EXPECT_EQ(d.defined_before_data, 2);
}

TEST(SixelDecoder, RejectsWhatItCannotTrust) {
    struct row {
        const char* bytes;
        const char* trap;
    };
    const row rows[] = {
        {"\x1bP0;1q\"1;1;1;1#0@\x1b\\", "a register never defined"},
        {"\x1bP0;1q#0;2;0;0;0#0@\x1b\\", "no raster attributes"},
        {"\x1bP0;1q\"1;1;1;1#0;2;0;0;101\x1b\\", "a percent above 100"},
        {"\x1bP0;1q\"1;1;1;1#0;2;0;0;0#0@", "no terminator"},
        {"\x1bP0;1q\"1;1;1;1#0;2;0;0;0#0@\x1b\\x", "bytes after the terminator"},
        {"\x1bP0;1p\x1b\\", "not sixel"},
    };
    for (const auto& r : rows) EXPECT_NE(decode::sixel(r.bytes).error, "") << r.trap;
}

TEST(KittyDecoder, ReadsHandWrittenCommands) {
    struct row {
        const char* bytes;
        decode::colour second;
        const char* trap;
    };
    // Four base64 characters hold three bytes, one RGB pixel, so the two-chunk row splits between
    // the red pixel and the green one.
    const row rows[] = {
        {"\x1b_Ga=T,f=24,s=2,v=1;/wAAAP8A\x1b\\", {0, 255, 0}, "one chunk of RGB"},
        {"\x1b_Ga=T,f=24,s=2,v=1,m=1;/wAA\x1b\\\x1b_Gm=0;AP8A\x1b\\", {0, 255, 0}, "two chunks"},
        {"\x1b_Ga=T,f=32,s=2,v=1;/wAA/wD/AIA=\x1b\\", {0, 255, 0}, "RGBA, alpha dropped"},
    };
    for (const auto& r : rows) {
        auto d = decode::kitty(r.bytes);
        ASSERT_EQ(d.error, "") << r.trap;
        ASSERT_EQ(d.img.w, 2) << r.trap;
        decode::colour a = d.img.at(0, 0), b = d.img.at(1, 0);
        EXPECT_EQ(a.r, 255) << r.trap;
        EXPECT_EQ(a.g + a.b, 0) << r.trap;
        EXPECT_EQ(b.r, r.second.r) << r.trap;
        EXPECT_EQ(b.g, r.second.g) << r.trap;
        EXPECT_EQ(b.b, r.second.b) << r.trap;
    }
}

TEST(KittyDecoder, RejectsBrokenChunking) {
    struct row {
        const char* bytes;
        const char* trap;
    };
    const row rows[] = {
        {"\x1b_Ga=T,f=24,s=2,v=1,m=1;/wAAAP8A\x1b\\", "the last chunk says more follow"},
        {"\x1b_Ga=T,f=24,s=2,v=1;/wAA\x1b\\\x1b_Gm=0;AP8A\x1b\\", "m=1 missing before the last"},
        {"\x1b_Ga=T,f=24,s=2,v=1,m=1;/wAA\x1b\\\x1b_Gm=0,s=2;AP8A\x1b\\", "keys on a later chunk"},
        {"\x1b_Ga=T,f=24,s=2,v=1,m=1;/wA\x1b\\\x1b_Gm=0;AAP8A\x1b\\",
         "a chunk not a multiple of 4"},
        {"\x1b_Ga=T,f=24,s=3,v=1;/wAAAP8A\x1b\\", "less data than s x v"},
        {"\x1b_Ga=T,f=100,s=2,v=1;/wAAAP8A\x1b\\", "PNG data"},
        {"\x1b_Ga=T,f=24,s=2,v=1;/wAA*P8A\x1b\\", "a byte outside base64"},
    };
    for (const auto& r : rows) EXPECT_NE(decode::kitty(r.bytes).error, "") << r.trap;
    // The data is right for its size: 1366 pixels of 3 bytes are 4098 bytes, or 5464 base64
    // characters. That leaves the chunk's length as the reason for the error.
    std::string big = "\x1b_Ga=T,f=24,s=1366,v=1;" + std::string(1366 * 4, 'A') + "\x1b\\";
    EXPECT_NE(decode::kitty(big).error, "") << "a chunk above 4096 bytes";
}

// ---- sizes -------------------------------------------------------------------------------
// The bytes a presenter would send, for the record: printed and kept as test properties.
TEST(Pixels, ByteCounts) {
    struct shot {
        const char* name;
        void (*draw)();
        bool band;  // only the rows of the first two labels, as a highlight move redraws
        std::size_t kitty_most;  // compressed, at scale 2: what a slow link can bear
    };
    const shot shots[] = {
        {"title", title, false, 16384}, {"menu", menu, false, 16384}, {"move", menu, true, 4096}};
    for (const auto& s : shots) {
        s.draw();
        pix::rect r = {0, 0, W, H};
        // The band runs from the top of the first label to the last row of the second, and the + 1
        // counts that row in. The list belongs to the frame just drawn, so draw() must come first.
        if (s.band)
            r = {0, gfx::list().items[0].y, W,
                 gfx::list().items[1].y2 - gfx::list().items[0].y + 1};
        for (int scale : {1, 2}) {
            std::size_t six = sixel(r, scale).size(), kit = kitty(r, scale).size();
            std::printf("%-5s %3dx%-3d at scale %d: sixel %8zu bytes, kitty %8zu bytes\n", s.name,
                        r.w, r.h, scale, six, kit);
            std::string k = std::string(s.name) + "_x" + std::to_string(scale);
            ::testing::Test::RecordProperty(k + "_sixel", static_cast<int>(six));
            ::testing::Test::RecordProperty(k + "_kitty", static_cast<int>(kit));
            // Only kitty at scale 2 has a limit. The sixel sizes and those at scale 1 are recorded
            // without being judged.
            if (scale == 2) {
                EXPECT_LE(kit, s.kitty_most) << s.name;
            }
        }
    }
}

}  // namespace
