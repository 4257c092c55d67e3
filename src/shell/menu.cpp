// The graphic menu: a column of labels, a highlight moved by the arrow keys.
#include "dialogue/said.h"
#include "gfx/graphics.h"
#include "present/screen.h"
#include "shell/shell.h"
#include "term/console.h"
#include "term/keys.h"
#include "text/cp866.h"

namespace {

constexpr int LEFT = 50;  // every label starts here
constexpr int STEP = 50;  // item j sits at y = STEP * j
constexpr int LABEL_SIZE = 30;
constexpr int HIGHLIGHT = gfx::GREEN;
constexpr int NORMAL = gfx::WHITE;
constexpr std::int16_t ON_ESC = 6;  // Esc chooses "exit", however many items there are

void label(char (*m)[LABEL_WIDTH], int j, int colour) {
    gfx::setcolor(colour);
    gfx::outtextxy(LEFT, STEP * j, m[j - 1]);
}

}  // namespace

std::int16_t menu(char (*m)[LABEL_WIDTH], std::int16_t k) {
    int graphdriver = 0, gmode = 0;
    gfx::initgraph(&graphdriver, &gmode, DRIVER_DIR);
    int errorcode = gfx::graphresult();
    if (errorcode != gfx::grOk)
        throw failed(word::FACK, "cannot start graphics: %s", gfx::grapherrormsg(errorcode));
    screen::start();
    std::int16_t w = 1;
    gfx::setcolor(HIGHLIGHT);
    gfx::settextstyle(gfx::SMALL_FONT, gfx::HORIZ_DIR, LABEL_SIZE);
    gfx::outtextxy(LEFT, STEP, m[0]);
    for (int j = 2; j <= k; ++j) label(m, j, NORMAL);
    // Under the screen, on a terminal: which keys do what (or the notice the last operation
    // left, until a key answers it).
    screen::hint("стрiлки: вибiр   Enter: виконати   Esc: вихiд"_866);
    for (;;) {
        int c = screen::getkey();
        // Input that has run out leaves the menu the way Esc does: the normal end.
        if (c == keys::ESC || c == con::END_OF_INPUT) return ON_ESC;
        if (c == keys::ENTER) return w;
        // Every other key is taken as the first half of a two-code key; only the second
        // half counts.
        int c2 = screen::getkey();
        if (c2 == con::END_OF_INPUT) return ON_ESC;
        if (c2 == keys::UP && w > 1) {
            label(m, w, NORMAL);
            --w;
            label(m, w, HIGHLIGHT);
        } else if (c2 == keys::DOWN && w < k) {
            label(m, w, NORMAL);
            ++w;
            label(m, w, HIGHLIGHT);
        }
    }
}
