// Shell: the program's flow from the title page to the end, the graphic menu, the title page.
#pragma once

#include <cstdint>

// The menu's label table: a row of LABEL_WIDTH characters per item, each label NUL-ended.
inline constexpr int MENU_ITEMS = 6;
inline constexpr int LABEL_WIDTH = 15;    // 14 characters and the NUL
extern char m1[MENU_ITEMS][LABEL_WIDTH];  // the menu labels, written once before the first menu

// The graphics driver directory every graphics start names. It is kept as it is written, and
// the graphics layer loads nothing from it: every driver and font is built in.
inline constexpr const char* DRIVER_DIR = "c:\\bcpp\\bgi";

// The whole dialogue: title, start-up questions, the menu loop, the end. Returns the exit
// status: 0, or FAILED after a failure. This is the program's one way out: a failure thrown by
// any room below leaves through here, where its word and its stderr line are said once, what the
// files hold back is written (unless the output was lost) and the terminal is put back.
int run();
// A command of the command line through the same way out: its own status, or FAILED.
int run(int (*command)(int, char**), int argc, char** argv);

// Shows the labels m[0..k-1], lets the user move the highlight with the arrow keys and
// returns the item chosen with Enter (1..k), or 6 for Esc. Graphics stay on when it returns.
// When graphics cannot start it throws the failure "fack", "cannot start graphics: <why>".
std::int16_t menu(char (*m)[LABEL_WIDTH], std::int16_t k);

// titul ("титул", the title page): graphics on, the page, one key, graphics off. When graphics
// cannot start it says so, waits for a key and throws a failure that says nothing more.
void titul();
void titul_page();  // draws the page into the frame (no key, no mode change)
