// Shell: the program's flow from the title page to the end, the graphic menu, the title page.
#pragma once

#include <cstdint>

extern std::int16_t ff;        // 1 while a newly named database has not been written yet
extern char m1[6][15];         // the menu labels, written once before the first menu

// The whole dialogue: title, start-up questions, the menu loop, the end. Returns the status.
int run();

// Shows the labels m[0..k-1], lets the user move the highlight with the arrow keys and
// returns the item chosen with Enter (1..k), or 6 for Esc. Graphics stay on when it returns.
std::int16_t menu(char (*m)[15], std::int16_t k);

// The title page: graphics on, the page, one key, graphics off. Ends the program when
// graphics cannot start.
void titul();
void titul_page();             // draws the page into the frame (no key, no mode change)
