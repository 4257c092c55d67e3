// Font 2's outlines. Each glyph is written as polylines "x,y x,y ..." separated by ';', on the
// grid described in stroke_font.h: y 0 is the top of capitals, 3 the top of small letters, 9 the
// baseline, 12 the bottom of descenders. Curves are cut to 45-degree corners, which keeps the
// outlines short and still reads well at the sizes the menu uses. The table is parsed at compile
// time; a point off its glyph's grid or a malformed outline stops the build.
#include "gfx/stroke_font.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace gfx::stroke {
namespace {

// Turns the outline strings into a table of 256 shapes, one for each possible byte, which shape_of
// hands out by reference. The build function first puts the parsed fallback in every entry, then
// overwrites the entries that have an outline; parse walks one string and read_number moves its
// pointer along. All three run only during compilation, so a throw that is reached is a compile
// error and not a runtime exception. What remains at run time is an array lookup, with nothing to
// set up first.
struct outline {
    char ch;
    // Zero is valid for a glyph that is one vertical line, such as 'l'. The space between letters
    // is not part of it: the text drawing adds GAP.
    int width;
    // Points are joined in the order written and nothing is closed by itself, so a closed figure
    // has to repeat its first point at the end.
    const char* strokes;
};

// clang-format off
constexpr std::array outlines = {
    outline{' ', 3, ""},
    outline{'!', 0, "0,0 0,6; 0,8 0,9"},
    outline{'"', 2, "0,0 0,2; 2,0 2,2"},
    outline{'#', 6, "2,1 2,8; 4,1 4,8; 0,3 6,3; 0,6 6,6"},
    outline{'$', 4, "4,2 3,1 1,1 0,2 0,3 1,4 3,5 4,6 4,7 3,8 1,8 0,7; 2,0 2,9"},
    outline{'%', 6, "0,9 6,0; 0,0 2,0 2,2 0,2 0,0; 4,7 6,7 6,9 4,9 4,7"},
    outline{'&', 6, "6,9 1,3 1,1 2,0 3,0 4,1 4,2 0,6 0,8 1,9 3,9 6,6"},
    outline{'\'', 0, "0,0 0,2"},
    outline{'(', 2, "2,0 0,2 0,8 2,10"},
    outline{')', 2, "0,0 2,2 2,8 0,10"},
    outline{'*', 4, "2,1 2,5; 0,2 4,4; 4,2 0,4"},
    outline{'+', 4, "2,4 2,8; 0,6 4,6"},
    outline{',', 1, "1,8 1,9 0,11"},
    outline{'-', 4, "0,6 4,6"},
    outline{'.', 0, "0,8 0,9"},
    outline{'/', 5, "0,9 5,0"},
    outline{'0', 5, "1,0 4,0 5,1 5,8 4,9 1,9 0,8 0,1 1,0"},
    outline{'1', 4, "0,2 2,0 2,9; 0,9 4,9"},
    outline{'2', 5, "0,1 1,0 4,0 5,1 5,3 0,9 5,9"},
    outline{'3', 5, "0,1 1,0 4,0 5,1 5,3 4,4 2,4; 4,4 5,5 5,8 4,9 1,9 0,8"},
    outline{'4', 5, "4,9 4,0 0,6 5,6"},
    outline{'5', 5, "5,0 0,0 0,4 4,4 5,5 5,8 4,9 1,9 0,8"},
    outline{'6', 5, "5,1 4,0 1,0 0,1 0,8 1,9 4,9 5,8 5,5 4,4 0,4"},
    outline{'7', 5, "0,0 5,0 2,9"},
    outline{'8', 5, "1,0 4,0 5,1 5,3 4,4 1,4 0,3 0,1 1,0; 1,4 0,5 0,8 1,9 4,9 5,8 5,5 4,4"},
    outline{'9', 5, "5,5 1,5 0,4 0,1 1,0 4,0 5,1 5,8 4,9 1,9 0,8"},
    outline{':', 0, "0,3 0,4; 0,8 0,9"},
    outline{';', 1, "1,3 1,4; 1,8 1,9 0,11"},
    outline{'<', 4, "4,3 0,6 4,9"},
    outline{'=', 4, "0,5 4,5; 0,7 4,7"},
    outline{'>', 4, "0,3 4,6 0,9"},
    outline{'?', 5, "0,1 1,0 4,0 5,1 5,3 4,4 2,4 2,6; 2,8 2,9"},
    outline{'@', 6, "4,5 4,3 2,3 2,5 4,5 6,5 6,1 5,0 1,0 0,1 0,8 1,9 5,9"},

    outline{'A', 6, "0,9 3,0 6,9; 1,6 5,6"},
    outline{'B', 6, "0,9 0,0 4,0 5,1 5,3 4,4 0,4; 4,4 5,4 6,5 6,8 5,9 0,9"},
    outline{'C', 6, "6,1 5,0 1,0 0,1 0,8 1,9 5,9 6,8"},
    outline{'D', 6, "0,0 4,0 6,2 6,7 4,9 0,9 0,0"},
    outline{'E', 5, "5,0 0,0 0,9 5,9; 0,4 4,4"},
    outline{'F', 5, "5,0 0,0 0,9; 0,4 4,4"},
    outline{'G', 6, "6,1 5,0 1,0 0,1 0,8 1,9 5,9 6,8 6,5 3,5"},
    outline{'H', 6, "0,0 0,9; 6,0 6,9; 0,4 6,4"},
    outline{'I', 4, "0,0 4,0; 2,0 2,9; 0,9 4,9"},
    outline{'J', 5, "2,0 5,0; 4,0 4,8 3,9 1,9 0,8 0,7"},
    outline{'K', 6, "0,0 0,9; 6,0 0,6; 2,4 6,9"},
    outline{'L', 5, "0,0 0,9 5,9"},
    outline{'M', 6, "0,9 0,0 3,5 6,0 6,9"},
    outline{'N', 6, "0,9 0,0 6,9 6,0"},
    outline{'O', 6, "1,0 5,0 6,1 6,8 5,9 1,9 0,8 0,1 1,0"},
    outline{'P', 6, "0,9 0,0 5,0 6,1 6,4 5,5 0,5"},
    outline{'Q', 6, "1,0 5,0 6,1 6,8 5,9 1,9 0,8 0,1 1,0; 4,7 6,10"},
    outline{'R', 6, "0,9 0,0 5,0 6,1 6,4 5,5 0,5; 3,5 6,9"},
    outline{'S', 6, "6,1 5,0 1,0 0,1 0,3 1,4 5,5 6,6 6,8 5,9 1,9 0,8"},
    outline{'T', 6, "0,0 6,0; 3,0 3,9"},
    outline{'U', 6, "0,0 0,8 1,9 5,9 6,8 6,0"},
    outline{'V', 6, "0,0 3,9 6,0"},
    outline{'W', 8, "0,0 2,9 4,3 6,9 8,0"},
    outline{'X', 6, "0,0 6,9; 6,0 0,9"},
    outline{'Y', 6, "0,0 3,4 6,0; 3,4 3,9"},
    outline{'Z', 6, "0,0 6,0 0,9 6,9"},
    outline{'[', 2, "2,0 0,0 0,10 2,10"},
    outline{'\\', 5, "0,0 5,9"},
    outline{']', 2, "0,0 2,0 2,10 0,10"},
    outline{'^', 4, "0,3 2,0 4,3"},
    outline{'_', 6, "0,10 6,10"},
    outline{'`', 1, "0,0 1,1"},

    outline{'a', 5, "1,3 4,3 5,4 5,9; 5,6 1,6 0,7 0,8 1,9 4,9 5,8"},
    outline{'b', 5, "0,0 0,9; 0,4 1,3 4,3 5,4 5,8 4,9 1,9 0,8"},
    outline{'c', 5, "5,4 4,3 1,3 0,4 0,8 1,9 4,9 5,8"},
    outline{'d', 5, "5,0 5,9; 5,4 4,3 1,3 0,4 0,8 1,9 4,9 5,8"},
    outline{'e', 5, "0,6 5,6 5,4 4,3 1,3 0,4 0,8 1,9 4,9 5,8"},
    outline{'f', 4, "4,1 3,0 2,0 1,1 1,9; 0,3 3,3"},
    outline{'g', 5, "5,3 5,11 4,12 1,12 0,11; 5,4 4,3 1,3 0,4 0,8 1,9 4,9 5,8"},
    outline{'h', 5, "0,0 0,9; 0,4 1,3 4,3 5,4 5,9"},
    outline{'i', 0, "0,3 0,9; 0,0 0,1"},
    outline{'j', 2, "2,3 2,11 1,12 0,12; 2,0 2,1"},
    outline{'k', 4, "0,0 0,9; 4,3 0,7; 1,6 4,9"},
    outline{'l', 0, "0,0 0,9"},
    outline{'m', 6, "0,9 0,3; 0,4 1,3 2,3 3,4 3,9; 3,4 4,3 5,3 6,4 6,9"},
    outline{'n', 5, "0,9 0,3; 0,4 1,3 4,3 5,4 5,9"},
    outline{'o', 5, "1,3 4,3 5,4 5,8 4,9 1,9 0,8 0,4 1,3"},
    outline{'p', 5, "0,3 0,12; 0,4 1,3 4,3 5,4 5,8 4,9 1,9 0,8"},
    outline{'q', 5, "5,3 5,12; 5,4 4,3 1,3 0,4 0,8 1,9 4,9 5,8"},
    outline{'r', 4, "0,3 0,9; 0,5 2,3 4,3"},
    outline{'s', 5, "5,4 4,3 1,3 0,4 0,5 1,6 4,6 5,7 5,8 4,9 1,9 0,8"},
    outline{'t', 4, "1,0 1,8 2,9 4,9; 0,3 3,3"},
    outline{'u', 5, "0,3 0,8 1,9 4,9 5,8; 5,3 5,9"},
    outline{'v', 4, "0,3 2,9 4,3"},
    outline{'w', 6, "0,3 1,9 3,4 5,9 6,3"},
    outline{'x', 5, "0,3 5,9; 5,3 0,9"},
    outline{'y', 5, "0,3 0,8 1,9 4,9 5,8; 5,3 5,11 4,12 1,12 0,11"},
    outline{'z', 5, "0,3 5,3 0,9 5,9"},
    outline{'{', 3, "3,0 2,0 1,1 1,4 0,5 1,6 1,9 2,10 3,10"},
    outline{'|', 0, "0,0 0,11"},
    outline{'}', 3, "0,0 1,0 2,1 2,4 3,5 2,6 2,9 1,10 0,10"},
    outline{'~', 5, "0,6 1,5 2,5 3,6 4,6 5,5"},
};

// Drawn for every byte without an outline of its own: a box the size of a small letter.
constexpr outline fallback{'\0', 5, "0,3 5,3 5,9 0,9 0,3"};
// clang-format on

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The pointer is taken by reference and left on the first character that is no digit, so the
// caller can check what follows. No sign is accepted, so a coordinate cannot be negative.
consteval int read_number(const char*& p) {
    // Without this test a missing number would read as 0, and "3," would pass for the point 3,0.
    if (!is_digit(*p)) throw "stroke font: a coordinate is missing";
    // For "12" the value goes 0, 1, 12. A number too big for int also stops the build, since
    // overflow is not allowed in a constant expression.
    int v = 0;
    while (is_digit(*p)) v = v * 10 + (*p++ - '0');
    return v;
}

// Each point after the first of its polyline adds one segment from the point before it, so n
// points give n - 1 segments. For 'A', "0,9 3,0 6,9; 1,6 5,6" gives 0,9 to 3,0, then 3,0 to 6,9,
// then 1,6 to 5,6, and count ends at 3.
consteval shape parse(const outline& o) {
    // With x held to the width and y to DEPTH, this limit also keeps coordinates at 10 and 12 at
    // most, so the narrowing casts below lose nothing.
    if (o.width < 0 || o.width > 10) throw "stroke font: width off the grid";
    shape s;
    s.width = static_cast<std::uint8_t>(o.width);
    const char* p = o.strokes;
    int points = 0;  // points so far in the current polyline
    int px = 0, py = 0;
    while (*p != '\0') {
        if (*p == ' ') {
            ++p;
            continue;
        }
        // The semicolon lifts the pen: with points back at 0, the next point starts a new line and
        // is not joined to the last one.
        if (*p == ';') {
            // A lone point would add no segment and vanish from the glyph unnoticed.
            if (points == 1) throw "stroke font: a polyline needs two points";
            points = 0;
            ++p;
            continue;
        }
        const int x = read_number(p);
        // The pointer steps past the comma in the same expression. If the string ends here, the
        // terminator fails the comparison and the build stops before anything beyond it is read.
        if (*p++ != ',') throw "stroke font: points are written x,y";
        const int y = read_number(p);
        // Both limits are inclusive: a point may lie on the column equal to the width and on row
        // DEPTH.
        if (x > o.width || y > DEPTH) throw "stroke font: a point lies off its glyph";
        // The test sees the count before this point is added, so the first point is only
        // remembered and the second draws.
        if (points++ > 0) {
            // Checked before the store, so the last slot filled is MAX_SEGMENTS - 1. The '8' uses
            // 15 segments, 8 in its first polyline and 7 in its second.
            if (s.count == MAX_SEGMENTS) throw "stroke font: too many segments";
            s.seg[s.count++] = segment{static_cast<std::int8_t>(px), static_cast<std::int8_t>(py),
                                       static_cast<std::int8_t>(x), static_cast<std::int8_t>(y)};
        }
        // This point is where the next segment starts. After a semicolon the old values linger but
        // are not used, because the next point draws nothing.
        px = x;
        py = y;
    }
    // The last polyline has no semicolon after it, so the check made there is repeated for it
    // here.
    if (points == 1) throw "stroke font: a polyline needs two points";
    return s;
}

consteval std::array<shape, 256> build() {
    std::array<shape, 256> t;
    // Kept apart from the table because every entry there already holds a shape, which cannot tell
    // a real outline from the fallback.
    std::array<bool, 256> seen{};
    // Must come before the loop, or it would wipe out the outlines.
    t.fill(parse(fallback));
    for (const outline& o : outlines) {
        // Plain char may be signed, and a byte above 0x7F would then become a negative index.
        const auto code = static_cast<unsigned char>(o.ch);
        // Otherwise the later outline would silently replace the earlier one.
        if (seen[code]) throw "stroke font: a character is outlined twice";
        seen[code] = true;
        t[code] = parse(o);
    }
    // The menu and every other stroked text are plain ASCII, so all of it must be there.
    for (int c = 0x20; c < 0x7F; ++c)
        if (!seen[static_cast<std::size_t>(c)]) throw "stroke font: printable ASCII incomplete";
    return t;
}

// Being constexpr, this definition is what makes the checks above run in every build, even if no
// text is drawn.
constexpr std::array<shape, 256> table = build();

}  // namespace

// Every value of the parameter is a valid index, so no range check is needed. The reference stays
// valid for the whole run.
const shape& shape_of(std::uint8_t ch) { return table[ch]; }

}  // namespace gfx::stroke
