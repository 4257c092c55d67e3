// The frame as a palette PNG and back, so a person can look at what the tests drew and a test
// can check that the picture shows it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/imagedecode.h"

// Writes the frame (gfx::pixels()) to `path` with the 16-colour palette; throws std::runtime_error
// on failure.
void write_png(const std::string& path);
// Writes an RGB picture (a screenshot, a difference) to `path`; throws as that one does.
void write_png(const std::string& path, const decode::image& img);

// Reads such a picture back: its palette numbers, row-major, W * H of them. Throws
// std::runtime_error when the file is no 640x480 8-bit palette PNG with the frame's palette.
std::vector<std::uint8_t> read_png(const std::string& path);
