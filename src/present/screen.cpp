// The screen: the graphics frame on the alternate screen, as real pixels (sixel, or kitty's
// graphics protocol) where the terminal shows them at a whole scale, else as text cells.
//
// What the terminal can do is asked once per run, at the start of the first graphics screen,
// and only when both stdin and stdout are terminals; the first frame waits a moment for the
// answers, and one that comes later shows the screen up again in the better mode. The window's
// size comes from the terminal driver where it knows the pixels, else it is asked after every
// resize without waiting: the screen is laid out with what is known, and again when the answer
// comes. Only what was drawn since the last update is sent, so drawing a label again sends
// just that label. A window too small for the screens shows one line saying so and waits for
// the window to grow. The shell calls in; the console hands back, as events of its key reader,
// the moments to draw in (a wait ahead, a stop ended, a resize, a telling answer).
#include "present/screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "gfx/graphics.h"
#include "present/pixels.h"
#include "present/present.h"
#include "term/console.h"
#include "text/cp866.h"

namespace screen {

state present_room;

namespace {

// How long the first frame waits for the first answers, once per run. A terminal that has not
// answered by then is shown text cells at once, and pixels when its answer comes.
constexpr int FIRST_WAIT_MS = 50;

// Leaves the alternate screen with the cursor shown and the colours reset. The screen is cleared
// first: a terminal without an alternate screen would otherwise keep the graphics under the
// dialogue and the shell's prompt.
constexpr auto LEAVE = pix::literal("\x1b[0m\x1b[H\x1b[2J\x1b[?25h\x1b[?1049l");
constexpr auto FORGET_ALL = pix::kitty_command("a=d,d=A,q=2");
// The same after kitty images were shown: they go first.
constexpr auto LEAVE_KITTY = pix::join(FORGET_ALL, LEAVE);
constexpr char ENTER[] = "\x1b[?1049h\x1b[?25l";

// The queries, sent in one batch. What the terminal can do: the kitty graphics query (a 1x1
// image it only checks). Its size, where the driver does not know it: the text area in pixels
// and the cell size. For sixel the largest image it takes. Last the primary device attributes,
// which every terminal answers, so its answer ends the batch (4 among them means sixel).
constexpr auto ASK_KITTY = pix::kitty_command("i=31,s=1,v=1,a=q,t=d,f=24;AAAA");
// Its reply when the terminal takes the test image.
constexpr auto KITTY_OK = pix::join(pix::KITTY_OPEN, pix::literal("i=31;OK"));
constexpr char ASK_SIZES[] = "\x1b[14t\x1b[16t";
constexpr char ASK_SIXEL_LIMIT[] = "\x1b[?2;1;0S";
constexpr char ASK_END[] = "\x1b[c";

// ---- replies -------------------------------------------------------------------------------
// The numbers of the first reply "ESC [ <prefix> n;n;... <final>" in r, empty fields as 0
// ("62;c" gives 62, 0); returns how many, at most `most`.
int numbers(std::string_view r, const char* prefix, char final, int* v, int most) {
    const std::size_t plen = std::strlen(prefix);
    for (std::size_t at = 0; (at = r.find("\x1b[", at)) != std::string_view::npos; at += 2) {
        std::size_t p = at + 2;
        if (r.compare(p, plen, prefix) != 0) continue;
        std::size_t end = r.find_first_not_of("0123456789;", p + plen);
        if (end == std::string_view::npos || r[end] != final) continue;
        int n = 0;
        v[0] = 0;
        for (std::size_t i = p + plen; i < end && n < most; ++i) {
            if (r[i] == ';') {
                if (++n < most) v[n] = 0;
            } else if (v[n] < 100000) {
                v[n] = v[n] * 10 + (r[i] - '0');
            }
        }
        return std::min(n + 1, most);
    }
    return 0;
}

// One answer; true when it told something new.
bool read_answer(std::string_view r) {
    const abilities was_can = present_room.can;
    const geometry was = present_room.geo;
    if (r.find(pix::view(KITTY_OK)) == 0) present_room.can.kitty = true;
    int v[32];
    int n = numbers(r, "?", 'c', v, 32);
    for (int i = 1; i < n; ++i)
        present_room.can.sixel = present_room.can.sixel || v[i] == 4;  // the first is the class
    if (!present_room.geo.by_driver) {
        if (numbers(r, "4;", 't', v, 2) == 2)
            present_room.geo.height = v[0], present_room.geo.width = v[1];
        if (numbers(r, "6;", 't', v, 2) == 2)
            present_room.geo.cell_h = v[0], present_room.geo.cell_w = v[1];
    }
    if (numbers(r, "?2;0;", 'S', v, 2) == 2)
        present_room.geo.max_w = v[0], present_room.geo.max_h = v[1];
    return present_room.can.kitty != was_can.kitty || present_room.can.sixel != was_can.sixel ||
           present_room.geo.width != was.width || present_room.geo.height != was.height ||
           present_room.geo.cell_w != was.cell_w || present_room.geo.cell_h != was.cell_h ||
           present_room.geo.max_w != was.max_w || present_room.geo.max_h != was.max_h;
}

// ---- what the terminal is and can do -------------------------------------------------------
int term_problem() {
    const char* term = std::getenv("TERM");
    if (!term || !*term) return gfx::grNoTerm;
    if (std::strcmp(term, "dumb") == 0) return gfx::grDumbTerm;
    return gfx::grOk;
}

// tmux and GNU screen pass no kitty query on: they show it as the window's title and keep it
// there. They answer the device attributes themselves, with 4 where they show sixel.
bool in_multiplexer() {
    const char* term = std::getenv("TERM");
    return std::getenv("TMUX") || std::getenv("STY") ||
           (term && (std::strncmp(term, "screen", 6) == 0 || std::strncmp(term, "tmux", 4) == 0));
}

// EQUIPDB_GRAPHICS=cells|sixel|kitty chooses the mode, and the terminal is not asked what it
// can do; any other value is said once and the choice is made as without it.
void told_by_hand() {
    const char* v = std::getenv("EQUIPDB_GRAPHICS");
    if (!v) return;
    struct named {
        const char* name;
        mode m;
    };
    for (const named& n :
         {named{"cells", mode::CELLS}, named{"sixel", mode::SIXEL}, named{"kitty", mode::KITTY}})
        if (std::strcmp(v, n.name) == 0) {
            present_room.can.forced = present_room.can.known = true;
            present_room.can.force = n.m;
            return;
        }
    con::error_line("EQUIPDB_GRAPHICS=%s is none of cells, sixel, kitty: choosing by itself", v);
}

// Sends what is to be asked now: what the terminal can do, the first time; its size, where the
// driver does not say it, after every change; for sixel the largest image, with the run's first
// batch. A mode chosen by hand on a window the driver knows asks nothing at all. True when a
// batch went out.
bool ask_now(bool first) {
    // After the first time, only a terminal that shows pixels needs its size.
    bool pixels = present_room.can.forced
                      ? present_room.can.force != mode::CELLS
                      : first || present_room.can.kitty || present_room.can.sixel;
    if (!pixels) return false;
    bool sixel =
        present_room.can.forced ? present_room.can.force == mode::SIXEL : !present_room.can.kitty;
    char q[128] = "";
    if (first && !present_room.can.forced && !in_multiplexer()) std::strcat(q, ASK_KITTY.data());
    if (!present_room.geo.by_driver) std::strcat(q, ASK_SIZES);
    if (sixel && !present_room.asked && (first || *q)) std::strcat(q, ASK_SIXEL_LIMIT);
    if (!*q) return false;
    std::strcat(q, ASK_END);
    present_room.asked = true;
    return con::ask(q, std::strlen(q));
}

// The window's size in cells, and in pixels where the driver knows them; else the
// terminal is asked when the window may have changed since (a resize, a stop), and what it
// said before stands meanwhile. What the terminal can do is asked the first time, and only
// then does the frame wait for the answers, a moment.
void measure() {
    if (con::window_changes() !=
        present_room.changes_seen) {  // a stop or a resize since: measured anew
        present_room.changes_seen = con::window_changes();
        present_room.stale = true;
    }
    con::window ws{};
    if (con::window_size(ws) && ws.ws_col > 0) {
        if (ws.ws_col != present_room.geo.cols || ws.ws_row != present_room.geo.rows)
            present_room.stale = true;
        present_room.geo.cols = ws.ws_col;
        present_room.geo.rows = ws.ws_row;
    }
    if (!present_room.stale && present_room.can.known) return;
    present_room.stale = false;
    // The pixels may count a border around the cells (xterm: 724x524 for 120x40 cells of
    // 6x13), so the cell is what the cells take whole, and the text area the cells themselves.
    present_room.geo.by_driver =
        ws.ws_col > 0 && ws.ws_row > 0 && ws.ws_xpixel >= ws.ws_col && ws.ws_ypixel >= ws.ws_row;
    if (present_room.geo.by_driver) {
        present_room.geo.cell_w = ws.ws_xpixel / ws.ws_col,
        present_room.geo.cell_h = ws.ws_ypixel / ws.ws_row;
        present_room.geo.width = present_room.geo.cell_w * present_room.geo.cols,
        present_room.geo.height = present_room.geo.cell_h * present_room.geo.rows;
    } else {
        present_room.geo.width = present_room.geo.height =
            0;  // the cells keep their size: the text area follows from them
    }
    bool first = !present_room.can.known;
    present_room.can.known = true;
    if (ask_now(first) && first) con::await_answers(FIRST_WAIT_MS);
}

// The text area and the cell size, each from the other where the terminal said only one.
void derive(int& width, int& height, int& cell_width, int& cell_height) {
    width = present_room.geo.width, height = present_room.geo.height,
    cell_width = present_room.geo.cell_w, cell_height = present_room.geo.cell_h;
    if (width == 0 && cell_width > 0)
        width = cell_width * present_room.geo.cols, height = cell_height * present_room.geo.rows;
    if (cell_width == 0 && width > 0)
        cell_width = width / present_room.geo.cols, cell_height = height / present_room.geo.rows;
}

// The largest whole scale at which the frame fits above the last row (kept for the hint) and
// within the largest image the terminal takes; 0 when not even 1 fits.
int fitting_scale() {
    int width, height;
    derive(width, height, present_room.cell_w, present_room.cell_h);
    int w = width, h = height - present_room.cell_h;
    if (present_room.geo.max_w > 0)
        w = std::min(w, present_room.geo.max_w), h = std::min(h, present_room.geo.max_h);
    if (w <= 0 || h <= 0 || present_room.cell_w <= 0 || present_room.cell_h <= 0) return 0;
    return std::min({w / gfx::W, h / gfx::H, pix::MAX_SCALE});
}

void choose_mode() {
    mode m = present_room.can.forced  ? present_room.can.force
             : present_room.can.kitty ? mode::KITTY
             : present_room.can.sixel ? mode::SIXEL
                                      : mode::CELLS;
    present_room.scale = m == mode::CELLS ? 0 : fitting_scale();
    present_room.drawn_as = present_room.scale > 0 ? m : mode::CELLS;
}

bool too_small() { return present_room.geo.cols < MIN_COLS || present_room.geo.rows < MIN_ROWS; }

// The console writes these on every way out: the bytes that leave the screen up, if any.
void hand_leave() {
    con::screen_up(!present_room.up           ? nullptr
                   : present_room.kitty_shown ? LEAVE_KITTY.data()
                                              : LEAVE.data());
}

// ---- drawing -------------------------------------------------------------------------------
// In place of the screen while the window is too small to hold it.
void size_line() {
    present_room.out.put("\x1b[0m\x1b[2J\x1b[H");
    char line[96];
    int n = std::snprintf(line, sizeof line, "вiкно замале: потрiбно %dx%d, зараз %dx%d"_866,
                          MIN_COLS, MIN_ROWS, present_room.geo.cols, present_room.geo.rows);
    cells::text(present_room.out, line, static_cast<std::size_t>(n));
    present_room.out.send();
}

// Measures the window and waits, with the size line up, while it is too small; keys typed
// meanwhile stay typed ahead for the screen that follows.
void lay_out() {
    present_room.laying_out = true;
    measure();
    while (too_small()) {
        size_line();
        con::flush();
        con::wait_for_resize();
        measure();
    }
    choose_mode();
    present_room.laying_out = false;
}

// The hint row: the notice printed since the last read while no key has answered it, else the
// hint; line breaks turned into blanks, cut to the row.
void hint_row() {
    if (!present_room.hint_text) return;
    std::string_view notice = con::unread_notice();
    present_room.telling = !notice.empty();
    std::string_view t = present_room.telling ? notice : std::string_view(present_room.hint_text);
    char line[512];
    std::size_t n =
        std::min({t.size(), sizeof line, static_cast<std::size_t>(present_room.geo.cols)});
    for (std::size_t i = 0; i < n; ++i) line[i] = t[i] == '\n' || t[i] == '\r' ? ' ' : t[i];
    present_room.out.move_to(0, present_room.geo.rows - 1);
    cells::colour(present_room.out, gfx::LIGHTGRAY,
                  false);  // on the frame's black, as the screen around it
    cells::text(present_room.out, line, n);
    cells::blank(present_room.out, static_cast<int>(n), present_room.geo.rows - 1);
}

// Sixel: the rectangle from the cell at or above and left of r's corner, whose top-left corner
// falls on a frame pixel (the scale must land it on a cell boundary). It ends on cell boundaries
// too: terminals that keep images in cells fill the rest of a cell an image ends in with a
// background of their own choosing (mlterm the colour set, which is the frame's black here;
// konsole its default, and one cell more to the right). So it goes on to the next frame column
// and row that end on a cell boundary, and at the frame's edges the image is filled out with
// black to the cell row's edge below and to the right edge of the window.
int cell_edge(int at, int cell) {
    int k = at * present_room.scale / cell;
    while (k > 0 && (k * cell) % present_room.scale != 0) --k;
    return k;
}

void sixel_rect(const pix::rect& r) {
    const int col = cell_edge(r.x, present_room.cell_w), row = cell_edge(r.y, present_room.cell_h);
    const int x = col * present_room.cell_w / present_room.scale,
              y = row * present_room.cell_h / present_room.scale;
    int right = r.x + r.w, end = r.y + r.h;
    while (right < gfx::W && (right * present_room.scale) % present_room.cell_w != 0) ++right;
    while (end < gfx::H && (end * present_room.scale) % present_room.cell_h != 0) ++end;
    int w = right < gfx::W ? (right - x) * present_room.scale
                           : (present_room.geo.cols - col) * present_room.cell_w;
    int h = ((end - y) * present_room.scale + present_room.cell_h - 1) / present_room.cell_h *
            present_room.cell_h;
    if (present_room.geo.max_w > 0)
        w = std::min(w, present_room.geo.max_w), h = std::min(h, present_room.geo.max_h);
    present_room.out.move_to(col, row);
    cells::colour(present_room.out, gfx::BLACK, false);
    pix::sixel(present_room.out, gfx::pixels(), {x, y, right - x, end - y}, present_room.scale,
               gfx::palette, {w, h});
}

// Kitty: the whole frame is image 1; a rectangle drawn on later is an image of its own over
// it, named by its corner, so a label drawn again replaces its own image.
void kitty_rect(const pix::rect& r, bool all) {
    const int px = r.x * present_room.scale, py = r.y * present_room.scale;
    present_room.out.move_to(px / present_room.cell_w, py / present_room.cell_h);
    const auto id = all ? 1u : static_cast<std::uint32_t>(2 + r.y * gfx::W + r.x);
    present_room.kitty_shown = true;
    hand_leave();
    pix::kitty(present_room.out, gfx::pixels(), r, present_room.scale, gfx::palette,
               {id, all ? 0 : 1, px % present_room.cell_w, py % present_room.cell_h});
}

void show(const pix::rect& r, bool all) {
    if (r.w <= 0 || r.h <= 0) return;
    if (present_room.drawn_as == mode::SIXEL)
        sixel_rect(r);
    else
        kitty_rect(r, all);
}

pix::rect box_of(const gfx::item& it) {
    int l = std::max(0, it.x), t = std::max(0, it.y);
    int r = std::min(gfx::W - 1, it.x2), b = std::min(gfx::H - 1, it.y2);
    return {l, t, r - l + 1, b - t + 1};
}

// What was drawn since the last update.
void draw_new() {
    if (present_room.drawn_as != mode::CELLS && present_room.whole) {
        show({0, 0, gfx::W, gfx::H}, true);
        present_room.whole = false;
        return;
    }
    const gfx::display_list& list = gfx::list();
    for (int k = list.dirty_from; k < list.n; ++k) {
        const gfx::item& it = list.items[static_cast<std::size_t>(k)];
        if (present_room.drawn_as == mode::CELLS)
            cells::draw(present_room.out, it);
        else
            show(box_of(it), false);
    }
}

// A cleared screen, then, at the next update, everything drawn so far.
void start_screen() {
    cells::reset({present_room.geo.cols, present_room.geo.rows, present_room.truecolor,
                  present_room.nocolor});
    cells::colour(present_room.out, gfx::BLACK, false);
    present_room.out.put("\x1b[2J");
    if (present_room.kitty_shown) present_room.out.put(FORGET_ALL.data());
    present_room.kitty_shown = false;
    hand_leave();
    if (present_room.drawn_as == mode::CELLS) {
        cells::blank_all(present_room.out);
    } else {  // the cells the frame's image will cover need no blanks: a few kilobytes less
        const int cols =
            (gfx::W * present_room.scale + present_room.cell_w - 1) / present_room.cell_w;
        const int rows =
            (gfx::H * present_room.scale + present_room.cell_h - 1) / present_room.cell_h;
        for (int row = 0; row < present_room.geo.rows; ++row)
            cells::blank(present_room.out, row < rows ? cols : 0, row);
    }
    gfx::mark_unshown();
    present_room.whole = true;
}

// ---- the screen's moments -----------------------------------------------------------------
// What was drawn since the last update goes out; and the hint row again once a key has answered
// the notice it showed.
void render() {
    if (!present_room.up) {
        gfx::mark_shown();
        return;
    }
    draw_new();
    gfx::mark_shown();
    if (present_room.telling && con::unread_notice().empty()) hint_row();  // a key has answered it
    present_room.out.put("\x1b[0m");
    present_room.out.send();
}

// Laid out and drawn anew: after a stop, a resize, or an answer that changed what it can show.
void redraw() {
    lay_out();
    start_screen();
    hint_row();
    render();
}

// After a stop the terminal is someone else's until now: the screen is entered and drawn anew.
void resume() {
    present_room.stale = true;
    if (!present_room.up) return;
    present_room.out.put(ENTER);
    present_room.out.send();
    redraw();
}

// An answer: what it says is kept for every screen to come; the screen up is shown again when
// it would now look different.
bool answer(const char* p, std::size_t n) {
    if (!read_answer(std::string_view(p, n)) || !present_room.up || present_room.laying_out)
        return false;
    const mode was = present_room.drawn_as;
    const int was_scale = present_room.scale;
    int was_cw = present_room.cell_w, was_ch = present_room.cell_h;
    choose_mode();
    bool changed = present_room.drawn_as != was || present_room.scale != was_scale ||
                   present_room.cell_w != was_cw || present_room.cell_h != was_ch;
    // The screen changes once, at the redraw.
    present_room.drawn_as = was, present_room.scale = was_scale, present_room.cell_w = was_cw,
    present_room.cell_h = was_ch;
    return changed;
}

}  // namespace

void install() {
    present_room.tty = con::out_is_terminal();
    // One colour mode for the whole run, chosen before the first byte of the first screen.
    const char* ct = std::getenv("COLORTERM");
    present_room.truecolor =
        ct && (std::strcmp(ct, "truecolor") == 0 || std::strcmp(ct, "24bit") == 0);
    const char* nc = std::getenv("NO_COLOR");
    present_room.nocolor = nc && *nc;
    if (present_room.tty) gfx::refuse_start(term_problem());  // initgraph says so
    con::on_answer(answer);
}

void start() {
    if (!present_room.tty || term_problem()) return;
    if (!present_room.can.known) told_by_hand();
    present_room.hint_text = nullptr;
    present_room.telling = false;
    present_room.out.put(ENTER);
    present_room.out.send();
    present_room.up = true;
    hand_leave();
    lay_out();
    start_screen();
    present_room.out.send();
}

void stop() {
    if (!present_room.up) return;
    render();
    present_room.out.put(present_room.kitty_shown ? LEAVE_KITTY.data() : LEAVE.data());
    present_room.out.send();
    present_room.kitty_shown = false;
    present_room.up = false;
    hand_leave();
}

void hint(const char* text) {
    if (!present_room.up) return;
    present_room.hint_text = text;
    hint_row();
}

int getkey() {
    for (;;) {
        con::key_event e = con::next_key();
        switch (e.is) {
            case con::key_event::KEY:
                return e.code;
            case con::key_event::END:
                return con::END_OF_INPUT;
            case con::key_event::WAITING:
                render();
                break;
            case con::key_event::CHANGED:
                if (e.again && present_room.up) redraw();
                if (e.resumed) resume();
                if (e.resized) {
                    present_room.stale = true;
                    if (present_room.up) redraw();
                }
                render();  // and out, before the wait
                con::flush();
                break;
        }
    }
}

int getch() {
    int c = getkey();
    if (c != con::END_OF_INPUT) return c;
    render();             // the page drawn goes out before the failure is said
    return con::getch();  // the end stays the end: its failure is thrown as anywhere else
}

}  // namespace screen
