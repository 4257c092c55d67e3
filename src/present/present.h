// The screen's parts and state: the update it builds for the terminal, the frame projected onto
// text cells, and all the screen keeps. Internal to this room; screen.cpp puts them together.
#pragma once

#include <cstddef>

#include "gfx/graphics.h"
#include "present/pixels.h"

namespace screen {

// The bytes of one screen update. Small updates (a move of the highlight in cells) leave in one
// write; a picture of the frame, which can run to megabytes, leaves block by block as it fills.
class update final : public pix::sink {
   public:
    void put(const char* p, std::size_t n) override;
    void put(const char* s);
    void putf(const char* format, int a, int b);
    void move_to(int col, int row);  // 0-based
    void send();                     // hands what is built to the console's output

   private:
    static constexpr std::size_t CAP = 64 * 1024;
    std::size_t n_ = 0;  // before the block, on the page set when the program starts
    char buf_[CAP];
};

namespace cells {

struct look {
    int cols, rows;
    bool truecolor;  // exact shades, where the terminal takes them
    bool nocolor;    // NO_COLOR: attributes instead of colours
};

// Where each text drawn so far landed, so a text drawn again at its place lands there again,
// and a new one that would cover an earlier one moves down a row.
struct placed {
    int x, y;
    char text[gfx::TEXT_MAX];
    int col, row, len;
};
struct board {
    look now{80, 24, false, false};
    int nplaces = 0;  // before the places, on the page set when the program starts
    placed places[gfx::MAX_ITEMS];
};

// A new screen: nothing is placed yet.
void reset(const look& l);
// An item of the display list at the cells of its pixel position.
void draw(update& u, const gfx::item& it);
// The attributes of a palette colour; `stroked` text that loses its colour is reversed.
void colour(update& u, int c, bool stroked);
// CP866 text in the console's encoding, control bytes shown as '?'.
void text(update& u, const char* cp866, std::size_t n);
// Blanks in the frame's black from cell (col, row) to the end of the row. The screens paint
// every cell so: a terminal need not erase in the colour set (GNU screen does not).
void blank(update& u, int col, int row);
void blank_all(update& u);

}  // namespace cells

// The smallest window the graphic screens are laid out for: their texts need 80 columns.
inline constexpr int MIN_COLS = 80, MIN_ROWS = 24;

enum class mode { CELLS, SIXEL, KITTY };

struct abilities {
    bool known = false;  // asked already, or told by EQUIPDB_GRAPHICS
    bool sixel = false;
    bool kitty = false;
    bool forced = false;
    mode force = mode::CELLS;
};

struct geometry {
    int cols = MIN_COLS, rows = MIN_ROWS;
    int width = 0, height = 0;  // the text area in pixels, 0 when unknown
    int cell_w = 0, cell_h = 0;
    int max_w = 0, max_h = 0;  // the largest image the terminal takes, 0 when it says nothing
    bool by_driver = false;    // the pixels are the driver's: nothing to ask
};

// Everything the screen keeps, for the whole run.
struct state {
    bool tty = false;         // standard output is a terminal
    bool up = false;          // the screen is up (the alternate screen entered)
    bool laying_out = false;  // an answer meanwhile asks for no redraw: the layout takes it in
    bool truecolor = false, nocolor = false;
    abilities can;
    geometry geo;
    bool asked = false;               // a batch of queries has gone out this run
    mode drawn_as = mode::CELLS;      // how the screen up is drawn
    int scale = 0;                    // terminal pixels per frame pixel, in a pixel mode
    int cell_w = 0, cell_h = 0;       // the cell size the frame is placed by
    bool whole = true;                // the next update shows the whole frame
    const char* hint_text = nullptr;  // the hint line's text (CP866): the menu's screen only
    bool telling = false;             // the hint row shows a notice, until a key answers it
    bool kitty_shown = false;         // images were sent: they go when the screen ends
    bool stale = true;                // the window may have changed since it was last measured
    unsigned changes_seen = 0;        // con::window_changes() when the window was last measured
    update out;                       // the update being built
    cells::board board;               // where the cells put the texts
};
extern state present_room;

}  // namespace screen
