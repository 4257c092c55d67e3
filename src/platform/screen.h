// Screen: shows the graphics frame on a terminal, as text at the cells of its pixel positions.
// Internal to the platform room: the console drives it, graphics calls it through its hooks.
#pragma once

#include <cstddef>

namespace screen {

// Puts the presenter behind gfx::initgraph / gfx::closegraph.
void install(bool out_is_terminal);
// Appends what was drawn since the last call to the console's output (nothing when piped).
void render();
bool active();                       // the frame is on the terminal (alternate screen)
void resume();                       // after a stop: enter the frame's screen again, redraw all
// The bytes that take the terminal out of the frame's screen; safe to use from a signal.
const char* leave_sequence(std::size_t& n);

}  // namespace screen

namespace con {
// Appends bytes to the console's output as they stand (escape sequences, converted text).
void emit_raw(const char* p, std::size_t n);
}  // namespace con
