// The drawing calls: each is noted in the display list and, once the pixels are made, drawn.
//
// All arithmetic on positions is done in 64 bits and clipped per pixel block, so callers may pass
// any int coordinates (far off screen included) without a write outside the frame.
#include "gfx/graphics.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "gfx/stroke_font.h"

namespace gfx {

namespace {

// What initgraph reports as detected: the 640x480 16-colour driver and mode numbers the program's
// graphics calls expect to see.
constexpr int DETECTED_DRIVER = 9;
constexpr int DETECTED_MODE = 2;

// Largest sizes worth drawing: at these a single character is already a sixth of the screen.
constexpr int MAX_BITMAP_SIZE = 10;
constexpr int MAX_STROKE_SIZE = 64;

constexpr int CELL = 8;  // font 0: pixels per character cell side at size 1

// Font 2: one grid unit is size/8 pixels. At the menu's size 30 that makes the body from
// ascender to descender 45 px, which stays under the 50 px between menu lines.
constexpr int GRID_PER_SIZE = 8;
// Font 2: a one-pixel line looks hairline-thin on big letters, so the pen grows by one pixel
// per twelve size steps (2 px at size 30).
constexpr int SIZE_PER_PEN_PIXEL = 12;

constexpr std::size_t TEXT_CAPACITY = sizeof(item::text) - 1;

// All that the drawing calls keep between them.
struct state {
    // The frame last: what every session sets shares a page with the list's count.
    bool made = false;  // fb holds the drawing since initgraph
    std::uint8_t pen_colour = WHITE;
    int text_font = DEFAULT_FONT;
    int text_size = 1;
    int last_result = grOk;
    int refusal = grOk;  // what initgraph reports: the screen's verdict on the terminal
    display_list list{};
    std::array<std::uint8_t, W * H> fb{};
};
state gfx_room;

struct style {
    int font;
    int size;
};

style normalized(int font, int size) {
    const int f = font == SMALL_FONT ? SMALL_FONT : DEFAULT_FONT;
    const int most = f == SMALL_FONT ? MAX_STROKE_SIZE : MAX_BITMAP_SIZE;
    return {f, std::clamp(size, 1, most)};
}

int to_int(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// Paints those pixels of a w x h block at (x, y) that lie inside the frame.
void fill_block(long long x, long long y, long long w, long long h, std::uint8_t c) {
    const long long x0 = std::max(x, 0LL), x1 = std::min(x + w, static_cast<long long>(W));
    const long long y0 = std::max(y, 0LL), y1 = std::min(y + h, static_cast<long long>(H));
    for (long long py = y0; py < y1; ++py)
        for (long long px = x0; px < x1; ++px)
            gfx_room.fb[static_cast<std::size_t>(py * W + px)] = c;
}

// Bresenham's line, every point stamped with a pen x pen square down and right of it. The
// all-directions form keeps dy negative, so one error term serves every slope.
void line(long long x0, long long y0, long long x1, long long y1, int pen, std::uint8_t c) {
    const long long dx = x1 > x0 ? x1 - x0 : x0 - x1, sx = x0 < x1 ? 1 : -1;
    const long long dy = y1 > y0 ? y0 - y1 : y1 - y0, sy = y0 < y1 ? 1 : -1;
    long long err = dx + dy;
    for (;;) {
        fill_block(x0, y0, pen, pen, c);
        if (x0 == x1 && y0 == y1) return;
        const long long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

int pen_width(int size) { return std::max(1, size / SIZE_PER_PEN_PIXEL); }

// Grid units to pixels, rounded to nearest.
long long scaled(long long units, int size) {
    return (units * size + GRID_PER_SIZE / 2) / GRID_PER_SIZE;
}

// Grid columns a stroked text spans, from its first glyph's left edge to its last glyph's
// rightmost column (the gap after the last glyph does not count).
long long stroke_columns(const char* text) {
    long long u = 0;
    for (const char* p = text; *p != '\0'; ++p)
        u += stroke::shape_of(static_cast<std::uint8_t>(*p)).width + stroke::GAP;
    return u == 0 ? 0 : u - stroke::GAP;
}

void draw_bitmap_text(long long x, long long y, int size, const char* text, std::uint8_t c) {
    const long long cell = static_cast<long long>(CELL) * size;
    if (y >= H || y + cell <= 0) return;
    for (const char* p = text; *p != '\0' && x < W; ++p, x += cell) {
        if (x + cell <= 0) continue;
        const auto rows = glyph(static_cast<std::uint8_t>(*p));
        for (int r = 0; r < CELL; ++r)
            for (int col = 0; col < CELL; ++col)
                if (rows[static_cast<std::size_t>(r)] & (0x80 >> col))
                    fill_block(x + col * size, y + r * size, size, size, c);
    }
}

void draw_stroked_text(long long x, long long y, int size, const char* text, std::uint8_t c) {
    const int pen = pen_width(size);
    if (y >= H || y + scaled(stroke::DEPTH, size) + pen <= 0) return;
    long long u = 0;  // grid column where the current glyph starts
    for (const char* p = text; *p != '\0'; ++p) {
        const stroke::shape& s = stroke::shape_of(static_cast<std::uint8_t>(*p));
        if (x + scaled(u, size) >= W) return;
        if (x + scaled(u + s.width, size) + pen > 0) {
            for (int k = 0; k < s.count; ++k) {
                const stroke::segment& seg = s.seg[static_cast<std::size_t>(k)];
                line(x + scaled(u + seg.x0, size), y + scaled(seg.y0, size),
                     x + scaled(u + seg.x1, size), y + scaled(seg.y1, size), pen, c);
            }
        }
        u += s.width + stroke::GAP;
    }
}

bool same_place(const item& a, const item& b) {
    return a.kind == b.kind && a.x == b.x && a.y == b.y && a.x2 == b.x2 && a.y2 == b.y2 &&
           a.font == b.font && a.size == b.size && std::string_view(a.text) == b.text;
}

void draw(const item& it) {
    if (it.kind == item::RECT) {
        const long long l = it.x, t = it.y, r = it.x2, b = it.y2;
        fill_block(l, t, r - l + 1, 1, it.colour);
        fill_block(l, b, r - l + 1, 1, it.colour);
        fill_block(l, t, 1, b - t + 1, it.colour);
        fill_block(r, t, 1, b - t + 1, it.colour);
    } else if (it.font == SMALL_FONT) {
        draw_stroked_text(it.x, it.y, it.size, it.text, it.colour);
    } else {
        draw_bitmap_text(it.x, it.y, it.size, it.text, it.colour);
    }
}

// Notes a drawing call, and draws it when the pixels are made already. While there is room
// every call gets its own entry. Once the list is
// full, a call that repeats an earlier entry's placement (same kind, box, font, size and text,
// so it covers exactly the same pixels) replaces that entry: the old one is taken out and the
// new one goes to the end, so the presenter finds it among the entries not shown yet. A call
// with no such twin in a full list is not noted (its pixels are still drawn): older entries are
// never dropped to make room.
void record(const item& it) {
    if (gfx_room.made) draw(it);
    if (gfx_room.list.n < MAX_ITEMS) {
        gfx_room.list.items[static_cast<std::size_t>(gfx_room.list.n++)] = it;
        return;
    }
    const auto twin = std::find_if(gfx_room.list.items.begin(), gfx_room.list.items.end(),
                                   [&](const item& d) { return same_place(d, it); });
    if (twin == gfx_room.list.items.end()) {
        if (!gfx_room.made) {  // not noted, so drawn now: the pixels are made from here on
            pixels();
            draw(it);
        }
        return;
    }
    const auto index = static_cast<int>(twin - gfx_room.list.items.begin());
    std::move(twin + 1, gfx_room.list.items.end(), twin);
    gfx_room.list.items.back() = it;
    if (index < gfx_room.list.dirty_from)
        --gfx_room.list.dirty_from;  // the entries after it that were shown moved down
}

}  // namespace

std::span<const std::uint8_t, W * H> pixels() {
    if (!gfx_room.made) {
        gfx_room.made = true;
        gfx_room.fb.fill(BLACK);
        for (int k = 0; k < gfx_room.list.n; ++k)
            draw(gfx_room.list.items[static_cast<std::size_t>(k)]);
    }
    return gfx_room.fb;
}

void initgraph(int* driver, int* mode, const char* /*path: nothing is loaded from disk*/) {
    gfx_room.made = false;  // the screen starts black, when someone looks
    gfx_room.list.n = 0;
    gfx_room.list.dirty_from = 0;
    gfx_room.pen_colour = WHITE;
    gfx_room.text_font = DEFAULT_FONT;
    gfx_room.text_size = 1;
    gfx_room.last_result = gfx_room.refusal;
    if (gfx_room.last_result == grOk) {
        if (driver) *driver = DETECTED_DRIVER;
        if (mode) *mode = DETECTED_MODE;
    } else if (driver) {
        *driver = gfx_room.last_result;  // a caller testing the driver for < 0 sees the failure too
    }
}

int graphresult() {
    const int r = gfx_room.last_result;
    gfx_room.last_result = grOk;
    return r;
}

const char* grapherrormsg(int code) {
    switch (code) {
        case grOk:
            return "No error";
        case grDumbTerm:
            return "TERM=dumb: this terminal cannot show graphics";
        case grNoTerm:
            return "TERM is not set: this terminal cannot show graphics";
        default:
            return "Graphics error";
    }
}

void setcolor(int c) { gfx_room.pen_colour = static_cast<std::uint8_t>(c & 15); }

void rectangle(int left, int top, int right, int bottom) {
    item it{};
    it.kind = item::RECT;
    it.colour = gfx_room.pen_colour;
    it.x = std::min(left, right);
    it.y = std::min(top, bottom);
    it.x2 = std::max(left, right);
    it.y2 = std::max(top, bottom);
    record(it);
}

void settextstyle(int font, int /*direction: all text of the program runs horizontally*/,
                  int size) {
    const style s = normalized(font, size);
    gfx_room.text_font = s.font;
    gfx_room.text_size = s.size;
}

void outtextxy(int x, int y, const char* text) {
    if (text == nullptr) text = "";
    const std::size_t n = std::min(std::strlen(text), TEXT_CAPACITY);
    char kept[TEXT_MAX];
    std::memcpy(kept, text, n);
    kept[n] = '\0';
    const extent e = textextent(gfx_room.text_font, gfx_room.text_size, kept);
    item it{};
    it.kind = item::TEXT;
    it.colour = gfx_room.pen_colour;
    it.font = static_cast<std::uint8_t>(gfx_room.text_font);
    it.size = static_cast<std::uint8_t>(gfx_room.text_size);
    it.x = x;
    it.y = y;
    it.x2 = to_int(static_cast<long long>(x) + e.w - 1);
    it.y2 = to_int(static_cast<long long>(y) + e.h - 1);
    std::memcpy(it.text, kept, n + 1);
    record(it);
}

void closegraph() {}  // the frame stays as it is: the screen that showed it is down by now

void refuse_start(int code) { gfx_room.refusal = code; }

const display_list& list() { return gfx_room.list; }
void mark_shown() { gfx_room.list.dirty_from = gfx_room.list.n; }
void mark_unshown() { gfx_room.list.dirty_from = 0; }
void reset() { gfx_room = state{}; }

extent textextent(int font, int size, const char* text) {
    if (text == nullptr) text = "";
    const style s = normalized(font, size);
    if (s.font == SMALL_FONT) {
        const int pen = pen_width(s.size);
        const long long cols = stroke_columns(text);
        const long long w = *text == '\0' ? 0 : scaled(cols, s.size) + pen;
        return {to_int(w), to_int(scaled(stroke::DEPTH, s.size) + pen)};
    }
    const long long cell = static_cast<long long>(CELL) * s.size;
    return {to_int(cell * static_cast<long long>(std::strlen(text))), to_int(cell)};
}

}  // namespace gfx
