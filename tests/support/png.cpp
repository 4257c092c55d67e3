// The frame as a palette PNG and back, and any RGB picture as a PNG: one writer, libpng's.
#include "support/png.h"

#include <png.h>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "gfx/graphics.h"

namespace {

// The frame's palette, as libpng takes it.
std::array<png_color, 16> palette() {
    std::array<png_color, 16> p{};
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = {gfx::palette[i].r, gfx::palette[i].g, gfx::palette[i].b};
    return p;
}

// Writes a w x h picture of 8-bit samples: palette numbers where `pal` is given, else RGB.
// libpng reports errors by longjmp, so this function holds nothing that needs destroying.
bool encode(std::FILE* out, int w, int h, const std::array<png_color, 16>* pal, png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 pal ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (pal) png_set_PLTE(png, info, pal->data(), static_cast<int>(pal->size()));
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The rows of a picture `stride` bytes apart, to a file.
void write_rows(const std::string& path, int w, int h, std::size_t stride, std::uint8_t* first,
                const std::array<png_color, 16>* pal) {
    std::vector<png_bytep> rows(static_cast<std::size_t>(h));
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = first + y * stride;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("cannot create " + path);
    const bool ok = encode(out, w, h, pal, rows.data());
    if (std::fclose(out) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}

// libpng reports errors by longjmp, so this function holds nothing that needs destroying; it
// says what is wrong with the picture, or null when it was read into `pixels`.
const char* decode_frame(std::FILE* in, std::uint8_t* pixels) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return "no memory";
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return "not a readable PNG";
    }
    png_init_io(png, in);
    png_read_info(png, info);
    const char* wrong = nullptr;
    png_colorp pal = nullptr;
    int npal = 0;
    if (png_get_image_width(png, info) != gfx::W || png_get_image_height(png, info) != gfx::H)
        wrong = "not 640x480";
    else if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE ||
             png_get_bit_depth(png, info) != 8)
        wrong = "not an 8-bit palette picture";
    else if (png_get_PLTE(png, info, &pal, &npal) == 0 || npal != 16)
        wrong = "not a 16-colour palette";
    else
        for (int i = 0; i < npal; ++i) {
            const gfx::rgb& c = gfx::palette[static_cast<std::size_t>(i)];
            if (pal[i].red != c.r || pal[i].green != c.g || pal[i].blue != c.b)
                wrong = "not the frame's palette";
        }
    if (wrong == nullptr) {
        std::array<png_bytep, gfx::H> rows{};
        for (int y = 0; y < gfx::H; ++y) rows[static_cast<std::size_t>(y)] = pixels + y * gfx::W;
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return wrong;
}

}  // namespace

std::vector<std::uint8_t> read_png(const std::string& path) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(gfx::W * gfx::H));
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) throw std::runtime_error("cannot open " + path);
    const char* wrong = decode_frame(in, pixels.data());
    std::fclose(in);
    if (wrong != nullptr) throw std::runtime_error(path + ": " + wrong);
    return pixels;
}

void write_png(const std::string& path) {
    const auto pal = palette();
    auto* frame = const_cast<std::uint8_t*>(gfx::pixels().data());  // libpng only reads them
    write_rows(path, gfx::W, gfx::H, gfx::W, frame, &pal);
}

void write_png(const std::string& path, const decode::image& img) {
    std::vector<std::uint8_t> bytes = img.rgb;
    write_rows(path, img.w, img.h, static_cast<std::size_t>(img.w) * 3, bytes.data(), nullptr);
}
