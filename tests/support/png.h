// Writes the current frame as a palette PNG, so a person can look at what the tests drew.
#pragma once

#include <string>

// Writes gfx::fb to `path` with the 16-colour palette; throws std::runtime_error on failure.
void write_png(const std::string& path);
