// End-to-end support: the real binary in a temp dir, driven through pipes or a terminal.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

// A temporary directory that is removed with everything in it.
struct sandbox {
    std::filesystem::path dir;
    sandbox();
    ~sandbox();
    sandbox(const sandbox&) = delete;
    sandbox& operator=(const sandbox&) = delete;

    std::filesystem::path at(const std::string& name) const { return dir / name; }
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;  // "" when missing
    bool exists(const std::string& name) const;
};

struct result {
    std::string out, err;
    int status = -1;  // exit status, or -1 when killed by a signal
    int signal = 0;
};

// Runs the program in `box` with `input` on a pipe; LC_ALL=C unless `env` says otherwise.
// `env` entries are "NAME=value" (or "NAME" to unset it); `prefix` runs the program under
// another command (strace and the like).
result run(const sandbox& box, const std::string& input, std::vector<std::string> env = {},
           std::vector<std::string> args = {}, std::vector<std::string> prefix = {});

// For a test that runs the program under strace: fails with "strace is needed: install the
// strace package" when strace is not on the PATH. Use as ASSERT_TRUE(strace_available()). Such
// a test never skips: a skipped crash or sync test would hide a lost guarantee.
::testing::AssertionResult strace_available();
// True when an executable of that name is in one of PATH's directories.
bool on_path(const std::string& program);

// How long a test waits for a state it expects of a program on a terminal: long enough for a
// loaded two-core machine, so running out of it means the state never came.
inline constexpr int PATIENCE_MS = 30000;

// The program on a pseudo-terminal of a given size, in cells and, where a terminal would tell
// its driver, in pixels (0: the driver knows none, as on a text console).
class terminal {
   public:
    // `prefix` runs the program under another command (strace and the like), as run() does.
    terminal(const sandbox& box, int rows, int cols, std::vector<std::string> env = {},
             std::vector<std::string> prefix = {}, int xpixel = 0, int ypixel = 0);
    ~terminal();
    void type(const std::string& bytes);
    // Reads the screen bytes until `what` appears in them at or after `from` (true) or the time
    // runs out.
    bool wait_for(const std::string& what, int ms = PATIENCE_MS, std::size_t from = 0);
    const std::string& screen() const { return seen_; }
    void resize(int rows, int cols, int xpixel = 0, int ypixel = 0);
    void signal(int sig);  // to the program
    pid_t program() const { return prog_; }
    int wait();                          // exit status, or -(signal) when killed by one
    bool stopped(int ms = PATIENCE_MS);  // waits until the program is stopped (Ctrl-Z)
    termios modes() const;               // the terminal's modes as they are now
    // The bytes typed that nobody has read, once the program has ended: what a shell would get.
    std::size_t unread_input();
    termios start_modes() const { return start_; }

   private:
    void pump(int ms);
    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1;   // the session leader that waits for the program
    pid_t prog_ = -1;  // the program
    std::string seen_;
    termios start_{};
    bool reaped_ = false;
    int status_ = 0;
};

bool same_modes(const termios& a, const termios& b);

// True when process `pid` sleeps in system call `sysno` at this moment (as the kernel's record
// of it says); false when it runs, sleeps elsewhere or is gone.
bool sleeps_in(pid_t pid, long sysno);

// This process's environment with changes: "NAME=value" sets, "NAME" alone unsets.
std::vector<std::string> environment(const std::vector<std::string>& changes);
// The strings as the NULL-ended array exec takes, pointing into `v`.
std::vector<char*> cstrs(std::vector<std::string>& v);

// The lines strace wrote to `log` (its -o), in order; none while there is no such file.
std::vector<std::string> trace_lines(const std::filesystem::path& log);

// The system calls a run under strace made (`calls`, as strace's trace= takes them), one line
// each, descriptors shown as their paths; the run must end with status 0.
std::vector<std::string> traced(const sandbox& box, const std::string& input,
                                const std::string& calls);

// The program's temporary files (".equipdb-" in the name) anywhere under `dir`, by path.
std::vector<std::string> temp_files(const std::filesystem::path& dir);

// Takes a terminal run past the title page and the start-up line (`startup`, e.g. "2 db")
// to the "ok" and its key wait; false if the screen never got there.
bool to_ok(terminal& t, const std::string& startup);

// Takes a terminal run past the title page and the start-up dialogue (answering `startup`,
// e.g. "1 a.db") to the first menu; returns where the menu's bytes begin in the screen.
std::size_t to_menu(terminal& t, const std::string& startup);

// File bytes helpers.
std::string hex(const std::string& bytes, std::size_t from = 0, std::size_t n = std::string::npos);

}  // namespace e2e
