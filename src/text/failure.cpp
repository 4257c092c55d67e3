// Making a failure value: its word and its formatted line.
#include "text/failure.h"

#include <cstdarg>
#include <cstdio>

failure failed(const char* word, const char* fmt, ...) {
    failure f;
    f.word = word;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(f.line, sizeof f.line, fmt, ap);
    va_end(ap);
    return f;
}
