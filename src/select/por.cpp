// Wildcard matching: '?' is any one character, '*' is one or more and ends the comparison.
#include "select/select.h"

const char* m = nullptr;   // set by the caller before every por()
const char* m2 = nullptr;  // likewise

namespace {
constexpr char ANY_ONE = '?';
constexpr char THE_REST = '*';
}  // namespace

// One forward walk over both strings together, never back and never past either NUL: the
// cursors are left at the pair of bytes where the answer fell.
int por() {
    for (;; ++m, ++m2) {
        if (*m == '\0') return *m2 == '\0' ? 1 : 0;
        // The text ending first is tested before the asterisk, so '*' needs one character.
        if (*m2 == '\0') return 0;
        if (*m == THE_REST) return 1;
        if (*m != ANY_ONE && *m != *m2) return 0;
    }
}
