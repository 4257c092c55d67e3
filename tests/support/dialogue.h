// Runs a piece of the dialogue in-process with scripted input, capturing what it prints.
#pragma once

#include <string>

#include "text/failure.h"

namespace e2e {

// Feeds `input` (then end of input) to the console and sends its output to a file, for as
// long as it lives; `output()` is what was printed so far.
class dialogue {
   public:
    explicit dialogue(const std::string& input);
    ~dialogue();
    std::string output();

   private:
    int in_ = -1, out_ = -1;
    std::string path_;
};

// The failure `f` throws, which it must: a test then looks at its word and its line. One that
// throws none gives the line "no failure was thrown".
template <class F>
failure failure_of(F f) {
    try {
        f();
    } catch (const failure& e) {
        return e;
    }
    return failed("", "no failure was thrown");
}

}  // namespace e2e
