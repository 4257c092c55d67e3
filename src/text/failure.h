// Failure: why the program cannot go on, a value thrown up to the shell's run() and said there.
//
// Any room may throw it; only the shell's run() catches it, says it once and ends with status 1.
// It lives at the bottom so that every room can say it: the terminal (the input ran out, the
// output was lost), the storage (a file failed), the shell (graphics would not start). Nothing
// below the shell prints it or ends the program; the failure words a dialogue's failure carries
// are the dialogue's own texts (dialogue/said.h).
#pragma once

#include <cstdarg>
#include <cstddef>

struct failure {
    static constexpr std::size_t LINE_CAP = 1024;
    // The failure word, put on stdout with no line break before the line ("" for none). Static
    // storage: it outlives whatever threw it.
    const char* word = "";
    // What failed and why, said on stderr as "equipdb: <line>" ("" for no line), in the
    // locale's encoding: "cannot write db: No space left on device".
    char line[LINE_CAP] = {};
    // Standard output is gone: nothing more goes there, what is held back for it is dropped and
    // the files stay as the last finished step left them.
    bool output_lost = false;
};

// The exit status of every failure.
inline constexpr int FAILED = 1;

// A failure with `word` and its line formatted like printf (cut at LINE_CAP - 1 bytes).
failure failed(const char* word, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// The same, for a caller that takes the arguments itself.
failure vfailed(const char* word, const char* fmt, std::va_list ap)
    __attribute__((format(printf, 2, 0)));
