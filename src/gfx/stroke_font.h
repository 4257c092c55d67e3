// Font 2: the stroked font's outlines, for the text drawing in graphics.cpp.
//
// A glyph is a few straight segments on a small grid. Grid x runs from 0 to the glyph's width;
// grid y runs from 0 (top of capitals and ascenders) down to DEPTH (bottom of descenders), with
// the small letters between X_HEIGHT and BASELINE. The drawing code scales the grid by the text
// size, so the outlines themselves know nothing about pixels.
#pragma once

#include <array>
#include <cstdint>

namespace gfx::stroke {

inline constexpr int X_HEIGHT = 3;
inline constexpr int BASELINE = 9;
inline constexpr int DEPTH = 12;
inline constexpr int GAP = 2;            // grid columns left empty after each glyph
inline constexpr int MAX_SEGMENTS = 20;  // enough for the busiest glyph ('8')

struct segment {
    std::int8_t x0, y0, x1, y1;
};

struct shape {
    std::uint8_t width = 0;  // rightmost grid column the glyph may ink
    std::uint8_t count = 0;  // segments in use
    std::array<segment, MAX_SEGMENTS> seg{};
};

// The outline of a CP866 byte; bytes the font does not draw get a hollow box.
const shape& shape_of(std::uint8_t ch);

}  // namespace gfx::stroke
