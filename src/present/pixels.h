// Terminal images: a rectangle of the 16-colour frame as a sixel string or a kitty graphics
// command.
//
// The encoders write into a sink in pieces of a few kilobytes and keep no copy of the frame, so
// a presenter can append them to a fixed buffer and send it whenever it fills.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "gfx/graphics.h"

namespace pix {

using rgb = gfx::rgb;  // the palette's shades, gfx::palette

// A rectangle of frame pixels: left, top, width, height.
struct rect {
    int x, y, w, h;
};

// Where the encoded bytes go; each call hands over at most PIECE bytes.
struct sink {
    virtual void put(const char* p, std::size_t n) = 0;

   protected:
    ~sink() = default;
};
inline constexpr std::size_t PIECE = 4096;

// Frame pixels are shown at most this many terminal pixels wide: 640 x 16 is beyond any screen.
inline constexpr int MAX_SCALE = 16;

// Where a kitty image goes: it is placed at the cursor, which stays where it was.
struct kitty_place {
    std::uint32_t id;  // image id, 1 or more; sending the same id again replaces the image
    std::int32_t z;    // z-index: 0 or more draws over the text, negative under it
    int x, y;          // pixel offset of the image's top-left inside the cursor's cell
};

// In both encoders the frame is gfx::W pixels across, one palette number per pixel, row-major;
// only the low 4 bits of a pixel count. The rectangle is clipped to the frame, and nothing is
// written when the clipped rectangle is empty or the scale is outside 1..MAX_SCALE.
// e.g. r = {600, 470, 100, 100} on a 640x480 frame shows {600, 470, 40, 10}.

// One sixel string (ESC P ... q ... ESC \) showing r with each frame pixel as scale x scale
// terminal pixels, its top-left at the cursor. When the scaled height is not a multiple of 6,
// the last band sets only the bits of the rows it has, and the rows below it keep what the
// screen showed there. An image `at_least` wide and high (terminal pixels) is filled out at
// the right and the bottom with palette colour 0, the frame's black, so that it can end on cell
// boundaries; e.g. r = {0, 0, 640, 480}, scale 1, at_least {800, 486}: an 800x486 image.
struct extent {
    int w, h;
};
void sixel(sink& out, std::span<const std::uint8_t> frame, rect r, int scale,
           std::span<const rgb, 16> pal, extent at_least = {0, 0});

// One kitty transmit-and-display command, in chunks, showing r scaled like sixel(), as RGB
// compressed with zlib.
void kitty(sink& out, std::span<const std::uint8_t> frame, rect r, int scale,
           std::span<const rgb, 16> pal, const kitty_place& where);

// Removes every placement of image `id` and frees its data, without a reply.
void kitty_delete(sink& out, std::uint32_t id);

// ---- kitty's framing -----------------------------------------------------------------------
// Every kitty graphics command, and the terminal's reply to one, is an APC string:
// ESC _ G <keys>[;<payload>] ESC \. Fixed commands are joined at compile time, so that a
// signal handler can write them as they stand.
template <std::size_t N>
using chars = std::array<char, N>;  // NUL-ended text of N - 1 bytes

template <std::size_t N>
constexpr chars<N> literal(const char (&s)[N]) {
    chars<N> a{};
    for (std::size_t i = 0; i < N; ++i) a[i] = s[i];
    return a;
}

template <std::size_t... N>
constexpr chars<(N + ...) - sizeof...(N) + 1> join(const chars<N>&... parts) {
    chars<(N + ...) - sizeof...(N) + 1> a{};
    std::size_t at = 0;
    ((std::copy_n(parts.begin(), N - 1, a.begin() + static_cast<std::ptrdiff_t>(at)), at += N - 1),
     ...);
    return a;
}

template <std::size_t N>
constexpr std::string_view view(const chars<N>& a) {
    return {a.data(), N - 1};
}

inline constexpr chars<4> KITTY_OPEN = literal("\x1b_G");
inline constexpr chars<3> STRING_END = literal("\x1b\\");  // ST: ends an APC, and a sixel's DCS

// A whole kitty command with these keys (and payload after ';').
template <std::size_t N>
constexpr auto kitty_command(const char (&keys)[N]) {
    return join(KITTY_OPEN, literal(keys), STRING_END);
}

}  // namespace pix
