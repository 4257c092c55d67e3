// A running program fed in pieces, its stdout and stderr read as they come.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/run.h"

namespace e2e {

// Whom a session runs as: a test running as root may start the program as another user.
struct user {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;  // the supplementary groups
};

// The program started in `dir` (a sandbox or a directory in one), with LC_ALL=C unless `env`
// says otherwise, and as the user `as` where one is given. Unlike run(), the test decides when
// each piece of input goes and can wait for what the program has printed before it sends the
// next, so two instances can be put at exact points of their dialogues.
class session {
   public:
    // `closed`, one of 0, 1 and 2, is a standard descriptor the program starts without; `args`
    // are the program's arguments.
    explicit session(const std::filesystem::path& dir, std::vector<std::string> prefix = {},
                     std::vector<std::string> env = {}, int closed = -1,
                     const std::vector<std::string>& args = {}, const user* as = nullptr);
    ~session();  // a program still running is killed
    session(const session&) = delete;
    session& operator=(const session&) = delete;

    void send(const std::string& bytes);  // nothing once the input is closed or the program gone
    void close_input();
    void close_output();  // stdout's reader goes away: the program's next write of it fails

    // Reads what comes until `done()` holds (true), or both outputs have ended or the time has
    // run out (false). `done` looks at out() and err().
    bool wait_until(const std::function<bool()>& done, int ms = PATIENCE_MS);
    bool wait_out(const std::string& exactly, int ms = PATIENCE_MS);  // stdout is exactly this
    bool wait_err(const std::string& part, int ms = PATIENCE_MS);     // stderr holds this

    // True while the program has not ended; it is reaped once it has.
    bool running();
    // Waits, reading, until the program is asleep in system call `sysno` (true) or has ended or
    // the time has run out (false). Reads the kernel's record of the process, so it says where
    // the program waits, not merely that it has not got further yet.
    bool asleep_in(long sysno, int ms = PATIENCE_MS);

    // Closes the input, reads both outputs to their end and waits for the program.
    result finish(int ms = 60000);

    const std::string& out() const { return r_.out; }
    const std::string& err() const { return r_.err; }
    pid_t pid() const { return pid_; }
    // How it ended, once finish() or running() has seen it end (status -1 and signal 0 before).
    const result& outcome() const { return r_; }

    // Reads from every session at once until each has ended, so that none of them stalls on a
    // full pipe while another is waited for. Closes every input first.
    static void finish_all(const std::vector<session*>& all, int ms = 60000);

   private:
    void pump(int ms);  // one poll of both outputs, appending what came
    void reap(bool wait);
    int in_ = -1, out_ = -1, err_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    result r_;
};

}  // namespace e2e
