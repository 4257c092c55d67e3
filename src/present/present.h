// The presenter's parts: the update it builds for the terminal, and the frame projected onto
// text cells. Internal to the platform room; screen.cpp puts them together.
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
    char buf_[CAP];
    std::size_t n_ = 0;
};

namespace cells {

struct look {
    int cols, rows;
    bool truecolor;  // exact shades, where the terminal takes them
    bool nocolor;    // NO_COLOR: attributes instead of colours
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
}  // namespace screen
