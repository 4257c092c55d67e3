// Screen: the graphics frame on a terminal, as real pixels (sixel, kitty) or as text cells.
//
// The shell brings the screen up after a successful gfx::initgraph and down before
// gfx::closegraph, and reads its keys through it while it is up: so what it drew is shown before
// each wait, and the screen is laid out again after a resize, a stop, or an answer of the
// terminal's that changes what it can show. It writes through the console, which calls nothing
// of it but the answer reader it hands over at install().
#pragma once

namespace screen {

// Once, after con::init: what the terminal is, for the whole run. Where it shows no graphics
// (TERM unset or dumb) gfx::initgraph reports so from then on.
void install();
// Enters the screen for the frame initgraph just cleared and lays it out: waits a moment for
// the terminal's first answers, and while the window is too small, until it grows.
void start();
// Shows what was drawn since and leaves the screen; the text screen is back.
void stop();
// A line of help on the last row, under the screen that is up (nothing when piped); a notice
// printed since the last read stands there instead until a key answers it.
void hint(const char* cp866);
// The next key, as con::getkey and con::getch, with the screen kept up to date meanwhile.
int getkey();  // or con::END_OF_INPUT
int getch();   // throws con::getch's failure at end of input

}  // namespace screen
