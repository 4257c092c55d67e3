// The terminal presenter: the graphics frame as text on the alternate screen.
//
// Each text goes to the cell that matches its pixel position, in its palette colour; a
// rectangle becomes a box of line-drawing characters on the cells of its corners. Only what
// was drawn since the last update is sent, so drawing a label again redraws just that label.
#include "platform/screen.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/text.h"

namespace screen {
namespace {

bool tty = false;
volatile sig_atomic_t on_alt = 0;
// The smallest window the graphic screens are laid out for: their texts need 80 columns.
constexpr int MIN_COLS = 80, MIN_ROWS = 24;
int cols = MIN_COLS, rows = MIN_ROWS;
bool truecolor = false;
bool nocolor = false;

// Leaves the alternate screen with the cursor shown and the colours reset.
constexpr char LEAVE[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr char ENTER[] = "\x1b[?1049h\x1b[?25l";

// The palette's order is not the terminal's: blue is 1 here and 34 there.
constexpr int ANSI[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

// Where each text drawn so far landed, so a text drawn again at its place lands there again,
// and a new one that would cover an earlier one moves down a row.
struct placed {
    int x, y;
    char text[gfx::TEXT_MAX];
    int col, row, len;
};
placed places[gfx::MAX_ITEMS];
int nplaces = 0;

// The update being built; sent as one piece.
char buf[1 << 15];
std::size_t bn = 0;

void put(const char* p, std::size_t n) {
    if (bn + n > sizeof buf) return;  // a frame never comes near this
    std::memcpy(buf + bn, p, n);
    bn += n;
}
void put(const char* s) { put(s, std::strlen(s)); }
void putf(const char* f, int a, int b) {
    char t[32];
    int n = std::snprintf(t, sizeof t, f, a, b);
    put(t, static_cast<std::size_t>(n));
}
void move_to(int col, int row) { putf("\x1b[%d;%dH", row + 1, col + 1); }

void colour(int c, bool stroked) {
    if (nocolor) {
        // Without colour a highlighted label still has to stand out.
        bool plain = c == gfx::WHITE || c == gfx::LIGHTGRAY;
        put(plain ? "\x1b[0m" : stroked ? "\x1b[0;7m" : "\x1b[0;1m");
        return;
    }
    if (truecolor) {
        char t[48];
        const gfx::rgb& k = gfx::palette[static_cast<std::size_t>(c)];
        int n = std::snprintf(t, sizeof t, "\x1b[0;38;2;%d;%d;%d;48;2;0;0;0m", k.r, k.g, k.b);
        put(t, static_cast<std::size_t>(n));
    } else {
        putf("\x1b[0;%d;%dm", ANSI[c], 40);
    }
}

// Puts CP866 text in the locale's form, control bytes shown as '?'.
void put_text(const char* s, std::size_t n) {
    constexpr std::size_t MOST = 512;  // wider than any terminal row we draw
    char safe[MOST], conv[MOST * text::UTF8_MAX + 1];
    if (n > MOST) n = MOST;
    for (std::size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        safe[i] = c < 0x20 || c == 0x7F ? '?' : s[i];
    }
    std::size_t m = text::to_locale(safe, n, conv, sizeof conv);
    put(conv, m);
}

int col_of(int x) { return x * cols / gfx::W; }
int row_of(int y) { return y * rows / gfx::H; }

bool overlaps(const placed& p, int col, int row, int len) {
    return p.row == row && col < p.col + p.len && p.col < col + len;
}

const placed& place(const gfx::item& it) {
    for (int k = 0; k < nplaces; ++k)
        if (places[k].x == it.x && places[k].y == it.y && std::strcmp(places[k].text, it.text) == 0)
            return places[k];
    placed p{};
    p.x = it.x;
    p.y = it.y;
    std::memcpy(p.text, it.text, sizeof p.text);
    p.len = static_cast<int>(std::strlen(it.text));
    p.col = col_of(it.x);
    p.row = row_of(it.y);
    for (bool moved = true; moved;) {
        moved = false;
        for (int k = 0; k < nplaces; ++k)
            if (overlaps(places[k], p.col, p.row, p.len)) {
                ++p.row;
                moved = true;
            }
    }
    if (nplaces < gfx::MAX_ITEMS)
        places[nplaces++] = p;
    else
        places[gfx::MAX_ITEMS - 1] = p;
    return places[nplaces - 1];
}

void draw_text(const gfx::item& it) {
    const placed& p = place(it);
    if (p.row < 0 || p.row >= rows || p.col >= cols) return;
    int len = p.len < cols - p.col ? p.len : cols - p.col;  // clipped at the right edge
    move_to(p.col, p.row);
    colour(it.colour, it.font == gfx::SMALL_FONT);
    put_text(it.text, static_cast<std::size_t>(len));
}

// CP866 line-drawing characters.
constexpr char TL = '\xDA', TR = '\xBF', BL = '\xC0', BR = '\xD9', HZ = '\xC4', VT = '\xB3';

void draw_rect(const gfx::item& it) {
    int l = col_of(it.x), r = col_of(it.x2), t = row_of(it.y), b = row_of(it.y2);
    if (r >= cols) r = cols - 1;
    if (b >= rows) b = rows - 1;
    if (l > r || t > b) return;
    colour(it.colour, false);
    char line[512];
    for (int row : {t, b}) {
        int n = 0;
        line[n++] = row == t ? TL : BL;
        for (int c = l + 1; c < r && n < 500; ++c) line[n++] = HZ;
        if (r > l) line[n++] = row == t ? TR : BR;
        move_to(l, row);
        put_text(line, static_cast<std::size_t>(n));
        if (b == t) break;
    }
    for (int row = t + 1; row < b; ++row) {
        move_to(l, row);
        put_text(&VT, 1);
        if (r > l) {
            move_to(r, row);
            put_text(&VT, 1);
        }
    }
}

// The alternate screen, cursor hidden, cleared to the frame's black.
void enter_screen() {
    bn = 0;
    put(ENTER);
    colour(gfx::BLACK, false);
    put("\x1b[2J");
    con::emit_raw(buf, bn);
    bn = 0;
}

int start() {
    if (!tty) return gfx::grOk;
    const char* term = std::getenv("TERM");
    if (!term || !*term || std::strcmp(term, "dumb") == 0) return gfx::grNotDetected;
    winsize ws{};
    if (::ioctl(1, TIOCGWINSZ, &ws) != 0 || ws.ws_col < MIN_COLS || ws.ws_row < MIN_ROWS)
        return gfx::grNotDetected;
    cols = ws.ws_col;
    rows = ws.ws_row;
    const char* ct = std::getenv("COLORTERM");
    truecolor = ct && (std::strcmp(ct, "truecolor") == 0 || std::strcmp(ct, "24bit") == 0);
    const char* nc = std::getenv("NO_COLOR");
    nocolor = nc && *nc;
    nplaces = 0;
    enter_screen();
    on_alt = 1;
    return gfx::grOk;
}

void render() {
    static bool busy = false;  // emitting may flush, and a flush renders
    if (!on_alt || busy) {
        if (!on_alt) gfx::dirty_from = gfx::ndrawn;
        return;
    }
    busy = true;
    bn = 0;
    for (int k = gfx::dirty_from; k < gfx::ndrawn; ++k) {
        const gfx::item& it = gfx::drawn[k];
        if (it.kind == gfx::item::TEXT)
            draw_text(it);
        else
            draw_rect(it);
    }
    gfx::dirty_from = gfx::ndrawn;
    if (bn) {
        put("\x1b[0m");
        con::emit_raw(buf, bn);
    }
    bn = 0;
    busy = false;
}

void stop() {
    if (!on_alt) return;
    render();
    on_alt = 0;
    con::emit_raw(LEAVE, sizeof LEAVE - 1);
}

bool showing() { return on_alt; }

void resume() {
    if (!on_alt) return;
    enter_screen();
    gfx::dirty_from = 0;
    render();
}

const char* leave(std::size_t& n) {
    n = on_alt ? sizeof LEAVE - 1 : 0;
    return LEAVE;
}

}  // namespace

void install() {
    tty = con::out_is_terminal();
    gfx::presenter = {start, stop};
    con::set_screen_hooks({showing, render, resume, leave});
}

}  // namespace screen
