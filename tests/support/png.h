// The frame as a palette PNG and back, so a person can look at what the tests drew and a test
// can check that the picture shows it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes the frame (gfx::pixels()) to `path` with the 16-colour palette; throws std::runtime_error
// on failure.
void write_png(const std::string& path);

// Reads such a picture back: its palette numbers, row-major, W * H of them. Throws
// std::runtime_error when the file is no 640x480 8-bit palette PNG with the frame's palette.
std::vector<std::uint8_t> read_png(const std::string& path);
