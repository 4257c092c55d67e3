// Placeholder until the framebuffer lands: keeps the list of what was drawn.
#include "platform/graphics.h"

#include <cstring>

namespace gfx {
std::array<std::uint8_t, W * H> fb{};
std::array<item, MAX_ITEMS> drawn{};
// Entries in use at the front of `drawn`. Once it reaches MAX_ITEMS, further shapes are dropped
// silently.
int ndrawn = 0;
int dirty_from = 0;
hooks presenter{};
namespace {
// The current drawing settings are copied into each item as it is drawn, so changing them later
// leaves earlier items alone.
int result = grOk, col = WHITE, font = 0, fsize = 1;
}
void initgraph(int* driver, int* mode, const char*) {
    fb.fill(0);
    ndrawn = dirty_from = 0;
    col = WHITE;
    // Without a registered start hook, initialisation counts as successful.
    result = presenter.start ? presenter.start() : grOk;
    *driver = 9;
    *mode = 2;
}
// Reading the result clears it: after a failed start, the first call returns the error and the
// next grOk.
int graphresult() { int r = result; result = grOk; return r; }
const char* grapherrormsg(int code) { return code == grOk ? "No error" : "Graphics hardware not detected"; }
// Keeps the low four bits, so 17 becomes 1.
void setcolor(int c) { col = c & 15; }
void rectangle(int l, int t, int r, int b) {
    if (ndrawn >= MAX_ITEMS) return;
    item& it = drawn[ndrawn++];
    it = item{};
    it.kind = item::RECT; it.colour = static_cast<std::uint8_t>(col); it.x = l; it.y = t; it.x2 = r; it.y2 = b;
}
void settextstyle(int f, int, int s) { font = f; fsize = s; }
void outtextxy(int x, int y, const char* text) {
    if (ndrawn >= MAX_ITEMS) return;
    item& it = drawn[ndrawn++];
    it = item{};
    it.kind = item::TEXT; it.colour = static_cast<std::uint8_t>(col); it.font = static_cast<std::uint8_t>(font);
    it.size = static_cast<std::uint8_t>(fsize); it.x = x; it.y = y;
    std::strncpy(it.text, text, sizeof it.text - 1);
}
void closegraph() { if (presenter.stop) presenter.stop(); }
}  // namespace gfx
