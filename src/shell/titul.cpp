// The title page.
#include "platform/console.h"
#include "platform/graphics.h"
#include "shell/shell.h"

void titul_page() {}

void titul() {
    int gdriver = 0, gmode = 0;
    gfx::initgraph(&gdriver, &gmode, "c:\\bcpp\\bgi");
    int errorcode = gfx::graphresult();
    if (errorcode != gfx::grOk) {
        con::printf("Graphics error:%s\n", gfx::grapherrormsg(errorcode));
        con::puts("Press any key to halt:");
        con::getkey();
        con::quit(1);
    }
    titul_page();
    con::getch();
    gfx::closegraph();
}
