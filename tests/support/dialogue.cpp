// In-process dialogue runs: scripted input through a file, the output captured in another.
#include "support/dialogue.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "term/console.h"

namespace e2e {

dialogue::dialogue(const std::string& input) {
    // The input goes through a file, so a script of any length is there at once.
    char tin[] = "/tmp/equipdb-in-XXXXXX", tout[] = "/tmp/equipdb-out-XXXXXX";
    in_ = ::mkstemp(tin);
    out_ = ::mkstemp(tout);
    if (in_ < 0 || out_ < 0) throw std::runtime_error("mkstemp");
    ::unlink(tin);
    path_ = tout;
    if (::write(in_, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        throw std::runtime_error("write");
    ::lseek(in_, 0, SEEK_SET);
    con::attach(in_, out_);
}

dialogue::~dialogue() {
    con::attach(0, 1);
    ::close(in_);
    ::close(out_);
    ::unlink(path_.c_str());
}

std::string dialogue::output() {
    con::flush();
    std::ifstream f(path_, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace e2e
