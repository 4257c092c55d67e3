// Making a failure value: its word and its formatted line.
#include "text/failure.h"

#include <cstdarg>
#include <cstdio>

failure vfailed(const char* word, const char* fmt, std::va_list ap) {
    failure f;
    f.word = word;
    std::vsnprintf(f.line, sizeof f.line, fmt, ap);
    return f;
}

failure failed(const char* word, const char* fmt, ...) {
    std::va_list ap;
    va_start(ap, fmt);
    failure f = vfailed(word, fmt, ap);
    va_end(ap);
    return f;
}
