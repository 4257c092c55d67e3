// The list of record numbers that editing and deleting take, all typed before a file is opened.
#pragma once

#include <cstdint>

inline constexpr int NLIST = 50;  // the numbers are kept in a fixed list

// Asks how many numbers follow (more than NLIST is refused), then each of them into `mas`, the
// list of record numbers (not the mass field sp::mas); returns how many there are (0 or a
// negative count asks none).
std::int16_t ask_list(const char* count_prompt, const char* number_prompt,
                      std::int16_t (&mas)[NLIST]);
