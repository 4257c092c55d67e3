// The list of record numbers.
#include "records/numbers.h"

#include "dialogue/values.h"

std::int16_t ask_list(const char* count_prompt, const char* number_prompt,
                      std::int16_t (&mas)[NLIST]) {
    std::int16_t r = val::ask_int(
        count_prompt, [](std::int16_t k) { return k > NLIST ? val::too_many(NLIST) : nullptr; });
    // The check in the count question is this loop's only bound: 50 numbers end at mas[49], a 51st
    // would write past it.
    for (int i = 0; i < r; ++i) mas[i] = val::ask_int(number_prompt);
    return r;
}
