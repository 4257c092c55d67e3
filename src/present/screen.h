// Screen: shows the graphics frame on a terminal, as text at the cells of its pixel positions.
//
// The presenter sits behind gfx::initgraph / gfx::closegraph and hands the console its hooks;
// it writes through the console, and the console knows nothing of it.
#pragma once

namespace screen {

// Puts the presenter behind the graphics calls and the console; once, after con::init.
void install();

}  // namespace screen
