// Runs a piece of the dialogue in-process with scripted input, capturing what it prints.
#pragma once

#include <string>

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

}  // namespace e2e
