// Test decoders for terminal image bytes (sixel and kitty graphics), written from the protocols.
//
// They are strict where an encoder could be wrong and a terminal would still show something:
// they reject what they do not know, and they count what a terminal would silently forgive.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace decode {

struct colour {
    std::uint8_t r, g, b;
};

// A width x height RGB image, row-major, 3 bytes a pixel.
struct image {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;
    colour at(int x, int y) const;
};

// ---- sixel ---------------------------------------------------------------------------------
struct sixel_result {
    std::string error;                 // empty when the bytes decoded
    image img;                         // the raster size from the "Pan;Pad;Ph;Pv attributes
    std::vector<int> p;                // the DCS parameters before 'q'
    std::vector<std::uint8_t> paints;  // per pixel: how many times a sixel bit set it (max 255)
    long outside = 0;                  // bits set beyond the raster, clipped away
    int defined_before_data = 0;       // registers defined before the first sixel character
    int empty_selects = 0;             // colour selections followed by no set bit
    std::array<bool, 256> defined{};   // registers defined anywhere
    std::array<colour, 256> reg{};     // their colours
};

// Decodes exactly one DCS sixel string, ESC P ... q ... ESC \, and nothing after it.
// Painting with a register never defined is an error: a terminal's defaults differ.
// Percent colours become (p * 255 + 50) / 100; HLS hue is DEC's (0 = blue, 120 = red).
sixel_result sixel(std::string_view s);

// ---- kitty ---------------------------------------------------------------------------------
struct kitty_command {
    std::map<std::string, std::string> keys;
    std::string payload;  // the text after ';', still base64
};

// Splits a run of APC graphics commands, ESC _ G keys [; payload] ESC \, with nothing between.
// Sets `error` and returns what was read before it on bytes it does not take.
std::vector<kitty_command> kitty_commands(std::string_view s, std::string& error);

struct kitty_result {
    std::string error;
    image img;                                // alpha, for f=32, is dropped
    std::map<std::string, std::string> keys;  // the first chunk's
    std::vector<std::size_t> chunk_sizes;     // base64 bytes of each chunk
};

// Decodes one transmit (a=t or a=T) of f=24 or f=32 data, in any number of chunks, and nothing
// after it. Checks m=1 on all chunks but the last, which has m=0 or none, that later chunks
// carry no keys but m (and q), that no chunk passes 4096 bytes and that only the last chunk's
// length is not a multiple of 4.
kitty_result kitty(std::string_view s);

// Standard base64 with '=' padding; false on a byte outside the alphabet or a bad length.
bool base64(std::string_view in, std::vector<std::uint8_t>& out);

}  // namespace decode
