// The frame projected onto text cells: each text at the cell of its pixel position, in its
// palette colour, a rectangle as a box of line-drawing characters.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "present/present.h"
#include "term/console.h"
#include "text/text.h"

namespace screen {

// ---- the update ----------------------------------------------------------------------------
void update::put(const char* p, std::size_t n) {
    while (n > 0) {
        if (n_ == CAP) send();
        std::size_t k = n < CAP - n_ ? n : CAP - n_;
        std::memcpy(buf_ + n_, p, k);
        n_ += k;
        p += k;
        n -= k;
    }
}
void update::put(const char* s) { put(s, std::strlen(s)); }
void update::putf(const char* format, int a, int b) {
    char t[32];
    int n = std::snprintf(t, sizeof t, format, a, b);
    put(t, static_cast<std::size_t>(n));
}
void update::move_to(int col, int row) { putf("\x1b[%d;%dH", row + 1, col + 1); }
void update::send() {
    con::emit_raw(buf_, n_);
    n_ = 0;
}

namespace cells {
namespace {

// The palette's order is not the terminal's: blue is 1 here and 34 there.
constexpr int ANSI[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

int col_of(int x) { return x * present_room.board.now.cols / gfx::W; }
int row_of(int y) { return y * present_room.board.now.rows / gfx::H; }

bool overlaps(const placed& p, int col, int row, int len) {
    return p.row == row && col < p.col + p.len && p.col < col + len;
}

// The column a text starts at. A magnified text of the bitmap font (the heading) is centred on
// the span its pixels cover, so it stands centred as on the page; every other text starts at
// the cell of its left edge, which keeps the menu's labels on one edge.
int start_col(const gfx::item& it, int len) {
    if (it.font != gfx::DEFAULT_FONT || it.size <= 1) return col_of(it.x);
    int first = col_of(it.x), last = col_of(it.x2);
    int c = (first + last + 1 - len) / 2;
    return c < 0 ? 0 : c;
}

const placed& place(const gfx::item& it) {
    for (int k = 0; k < present_room.board.nplaces; ++k)
        if (present_room.board.places[k].x == it.x && present_room.board.places[k].y == it.y &&
            std::strcmp(present_room.board.places[k].text, it.text) == 0)
            return present_room.board.places[k];
    placed p{};
    p.x = it.x;
    p.y = it.y;
    std::memcpy(p.text, it.text, sizeof p.text);
    p.len = static_cast<int>(std::strlen(it.text));
    p.col = start_col(it, p.len);
    p.row = row_of(it.y);
    for (bool moved = true; moved;) {
        moved = false;
        for (int k = 0; k < present_room.board.nplaces; ++k)
            if (overlaps(present_room.board.places[k], p.col, p.row, p.len)) {
                ++p.row;
                moved = true;
            }
    }
    if (present_room.board.nplaces < gfx::MAX_ITEMS)
        present_room.board.places[present_room.board.nplaces++] = p;
    else
        present_room.board.places[gfx::MAX_ITEMS - 1] = p;
    return present_room.board.places[present_room.board.nplaces - 1];
}

void draw_text(update& u, const gfx::item& it) {
    const placed& p = place(it);
    if (p.row < 0 || p.row >= present_room.board.now.rows || p.col >= present_room.board.now.cols)
        return;
    int len = p.len < present_room.board.now.cols - p.col
                  ? p.len
                  : present_room.board.now.cols - p.col;  // clipped at the right edge
    u.move_to(p.col, p.row);
    colour(u, it.colour, it.font == gfx::SMALL_FONT);
    text(u, it.text, static_cast<std::size_t>(len));
}

// CP866 line-drawing characters.
constexpr char TL = '\xDA', TR = '\xBF', BL = '\xC0', BR = '\xD9', HZ = '\xC4', VT = '\xB3';

void draw_rect(update& u, const gfx::item& it) {
    int l = col_of(it.x), r = col_of(it.x2), t = row_of(it.y), b = row_of(it.y2);
    if (r >= present_room.board.now.cols) r = present_room.board.now.cols - 1;
    if (b >= present_room.board.now.rows) b = present_room.board.now.rows - 1;
    if (l > r || t > b) return;
    colour(u, it.colour, false);
    char line[512];
    for (int row : {t, b}) {
        int n = 0;
        line[n++] = row == t ? TL : BL;
        for (int c = l + 1; c < r && n < 500; ++c) line[n++] = HZ;
        if (r > l) line[n++] = row == t ? TR : BR;
        u.move_to(l, row);
        text(u, line, static_cast<std::size_t>(n));
        if (b == t) break;
    }
    for (int row = t + 1; row < b; ++row) {
        u.move_to(l, row);
        text(u, &VT, 1);
        if (r > l) {
            u.move_to(r, row);
            text(u, &VT, 1);
        }
    }
}

}  // namespace

void reset(const look& l) {
    present_room.board.now = l;
    present_room.board.nplaces = 0;
}

void draw(update& u, const gfx::item& it) {
    if (it.kind == gfx::item::TEXT)
        draw_text(u, it);
    else
        draw_rect(u, it);
}

void colour(update& u, int c, bool stroked) {
    if (present_room.board.now.nocolor) {
        // Without colour a highlighted label still has to stand out.
        bool plain = c == gfx::WHITE || c == gfx::LIGHTGRAY;
        u.put(plain ? "\x1b[0m" : stroked ? "\x1b[0;7m" : "\x1b[0;1m");
        return;
    }
    if (present_room.board.now.truecolor) {
        char t[48];
        const gfx::rgb& k = gfx::palette[static_cast<std::size_t>(c)];
        int n = std::snprintf(t, sizeof t, "\x1b[0;38;2;%d;%d;%d;48;2;0;0;0m", k.r, k.g, k.b);
        u.put(t, static_cast<std::size_t>(n));
    } else {
        u.putf("\x1b[0;%d;%dm", ANSI[c], 40);
    }
}

void blank(update& u, int col, int row) {
    if (col >= present_room.board.now.cols) return;
    u.move_to(col, row);
    if (present_room.board.now.nocolor)
        u.put("\x1b[0m");
    else
        colour(u, gfx::BLACK, false);
    char spaces[256];
    std::memset(spaces, ' ', sizeof spaces);
    for (int left = present_room.board.now.cols - col; left > 0;
         left -= static_cast<int>(sizeof spaces))
        u.put(spaces, std::min(static_cast<std::size_t>(left), sizeof spaces));
}

void blank_all(update& u) {
    for (int row = 0; row < present_room.board.now.rows; ++row) blank(u, 0, row);
}

void text(update& u, const char* s, std::size_t n) {
    constexpr std::size_t MOST = 512;  // wider than any terminal row we draw
    char safe[MOST], conv[MOST * text::UTF8_MAX + 1];
    if (n > MOST) n = MOST;
    for (std::size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        safe[i] = c < 0x20 || c == 0x7F ? '?' : s[i];
    }
    std::size_t m = text::to_locale(safe, n, conv, sizeof conv);
    u.put(conv, m);
}

}  // namespace cells
}  // namespace screen
