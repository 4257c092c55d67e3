// The title page: a framed page of texts in their colours and sizes, shown until a key.
#include "gfx/graphics.h"
#include "present/screen.h"
#include "shell/shell.h"
#include "term/console.h"
#include "text/cp866.h"

namespace {

struct line {
    int colour, size, x, y;
    const char* text;
};

// Drawn in this order after the frame; each colour and size holds until the next.
const line PAGE[] = {
    {gfx::GREEN, 3, 160, 86, "КУРСОВА РОБОТА"_866},
    {gfx::RED, 1, 280, 126, "на тему:"_866},
    {gfx::BROWN, 1, 200, 146, "'створення бази даних'"_866},
    {gfx::DARKGRAY, 1, 440, 300, " Виконав:"_866},
    {gfx::LIGHTGRAY, 1, 440, 310, " студент 1-го курсу"_866},
    {gfx::LIGHTGRAY, 1, 440, 320, " факультет:ОФ i ЛВТ"_866},
    {gfx::LIGHTGRAY, 1, 440, 330, " спецiальнiсть:ДРЗК-47"_866},
    {gfx::LIGHTGRAY, 1, 440, 340, " Тиврак Н. "_866},
    {gfx::GREEN, 1, 275, 450, "ДУБЕЛ-2002"_866},
};

}  // namespace

void titul_page() {
    gfx::setcolor(gfx::BLUE);
    gfx::rectangle(10, 10, 630, 467);
    for (const line& l : PAGE) {
        gfx::setcolor(l.colour);
        gfx::settextstyle(gfx::DEFAULT_FONT, gfx::HORIZ_DIR, l.size);
        gfx::outtextxy(l.x, l.y, l.text);
    }
}

void titul() {
    int gdriver = 0, gmode = 0;
    gfx::initgraph(&gdriver, &gmode, DRIVER_DIR);
    int errorcode = gfx::graphresult();
    if (errorcode != gfx::grOk) {
        con::printf("Graphics error:%s\n", gfx::grapherrormsg(errorcode));
        con::put("Press any key to halt:");
        con::getch();     // the end of input here is reported like anywhere else
        throw failure{};  // said already: no word, no stderr line
    }
    screen::start();
    titul_page();
    screen::getch();
    screen::stop();
    gfx::closegraph();
}
