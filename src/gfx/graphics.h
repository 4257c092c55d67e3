// Graphics: the 640x480 16-colour frame the program draws on, with the drawing calls it makes.
//
// Drawing only changes memory: the display list of what was drawn (`list()`), and the frame's
// pixels. The pixels are made only once someone asks for them (`pixels()`): until then the
// frame is neither cleared nor drawn, so a run that never shows it (piped) spends nothing on it.
// Showing it is someone else's business: the screen (src/present) reads the list from
// `dirty_from` on when the shell has it shown; nothing here calls out.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace gfx {

inline constexpr int W = 640;  // pixels across
inline constexpr int H = 480;  // pixels down

// Palette numbers, in the 16-colour palette's own order.
// clang-format off
enum colour : std::uint8_t {
    BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHTGRAY,
    DARKGRAY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTRED, LIGHTMAGENTA, YELLOW, WHITE
};
// clang-format on

// The shade each palette number stands for, wherever the frame becomes real colours.
struct rgb {
    std::uint8_t r, g, b;
};
// clang-format off
inline constexpr std::array<rgb, 16> palette = {{
    {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},    // black blue green cyan
    {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},  // red magenta brown grey
    {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},   // the light ones, from
    {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},  // dark grey to white
}};
// clang-format on

// The fonts the program asks for by number.
inline constexpr int DEFAULT_FONT = 0;  // 8x8 bitmap, cell 8n x 8n at size n
inline constexpr int SMALL_FONT = 2;    // our small stroked font
inline constexpr int HORIZ_DIR = 0;

// ---- result codes -------------------------------------------------------------------------
inline constexpr int grOk = 0;
inline constexpr int grDumbTerm = -2;  // stdout is a terminal that shows no graphics: TERM=dumb
inline constexpr int grNoTerm = -3;    // stdout is a terminal of no known kind: TERM is not set

// ---- the frame ----------------------------------------------------------------------------
// One palette number per pixel, row-major: pixels()[y * W + x]. The first call since initgraph
// clears the frame and draws everything drawn so far; from then on drawing goes straight in.
std::span<const std::uint8_t, W * H> pixels();

// One entry per drawing call since initgraph, in drawing order.
inline constexpr int TEXT_MAX = 256;  // a drawn text is kept, and drawn, to this, NUL included
struct item {
    enum kind_t : std::uint8_t { TEXT, RECT } kind;
    std::uint8_t colour;
    std::uint8_t font;    // TEXT only
    std::uint8_t size;    // TEXT only
    int x, y;             // TEXT: the text's top-left corner; RECT: left, top
    int x2, y2;           // RECT: right, bottom; TEXT: the bottom-right of the inked box
    char text[TEXT_MAX];  // TEXT only: the CP866 bytes as given, NUL-ended (clipped)
};
inline constexpr int MAX_ITEMS = 256;
// The list, as the screen reads it.
struct display_list {
    int n;           // entries in use
    int dirty_from;  // the first entry the screen has not shown yet (n when none)
    std::array<item, MAX_ITEMS> items;
};
const display_list& list();
void mark_shown();    // the screen has shown every entry
void mark_unshown();  // the screen shows every entry anew

// ---- for the screen that shows the frame ----------------------------------------------------
// From now on initgraph fails with `code` (grOk: it starts): the terminal the frame would be
// shown on cannot show it. The screen says so once, at its start.
void refuse_start(int code);

// ---- the library calls ---------------------------------------------------------------------
// driver 0 asks for detection; driver and mode receive what was chosen.
void initgraph(int* driver, int* mode, const char* path);
int graphresult();                    // result of the last initgraph, then reset to grOk
const char* grapherrormsg(int code);  // our own message text for a code
void setcolor(int c);
void rectangle(int left, int top, int right, int bottom);
void settextstyle(int font, int direction, int size);
void outtextxy(int x, int y, const char* text);
void closegraph();

// Everything as at the program's start, the frame, the list and the refusal: for tests.
void reset();

// ---- for the screen and tests --------------------------------------------------------------
// The inked box a text would take in a font and size: width and height in pixels.
struct extent {
    int w, h;
};
extent textextent(int font, int size, const char* text);
// True when font 0 has a glyph of its own for this CP866 byte (not the fallback).
bool has_glyph(std::uint8_t ch);
// The 8 rows of font 0's glyph for a CP866 byte; bit 7 of a row is the leftmost pixel.
std::span<const std::uint8_t, 8> glyph(std::uint8_t ch);

}  // namespace gfx
