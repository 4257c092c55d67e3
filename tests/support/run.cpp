// The real binary in a sandbox: through pipes with a deadline, or on a pseudo-terminal.
#include "support/run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/texts.h"

namespace e2e {
namespace fs = std::filesystem;

// Runs the built program for tests and gathers what it did. Both ways of starting it go through
// command() for the arguments, with_locale() and environment() for the variables, and
// exec_program() in the forked child. run() is a single call that feeds the input, drains both
// outputs and reaps. A terminal lives across calls: its screen bytes are read only by pump(),
// which wait_for(), wait() and stopped() call, and are appended to seen_, so an offset into it
// stays valid as a mark. The remaining helpers look at /proc, at strace logs and at the sandbox's
// files.
sandbox::sandbox() {
    std::string tmpl = (fs::temp_directory_path() / "equipdb-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the directory's real name is in tmpl only after
    // this call.
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    dir = tmpl;
}

sandbox::~sandbox() {
    std::error_code ec;
    // The error_code overload is used because a throw from a destructor would end the test
    // process.
    fs::remove_all(dir, ec);
}

void sandbox::write(const std::string& name, const std::string& bytes) const {
    std::ofstream(at(name), std::ios::binary) << bytes;
}

std::string sandbox::read(const std::string& name) const {
    std::ifstream f(at(name), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool sandbox::exists(const std::string& name) const {
    // symlink_status does not follow a link, so a link whose target is gone still counts as
    // existing.
    return fs::exists(fs::symlink_status(at(name)));
}

namespace {

// The environment with the locale set first, so a change may still set another.
std::vector<std::string> with_locale(std::vector<std::string> changes, const char* lc) {
    changes.insert(changes.begin(), std::string("LC_ALL=") + lc);
    return environment(changes);
}

[[noreturn]] void exec_program(const sandbox& box, std::vector<std::string> argv,
                               std::vector<std::string> env) {
    if (::chdir(box.dir.c_str()) != 0) _exit(126);
    auto a = cstrs(argv);
    auto e = cstrs(env);
    ::execvpe(a[0], a.data(), e.data());
    // _exit rather than exit: the forked child must not flush stdio buffers or run exit handlers
    // it copied from the test process. 127 means the exec failed, 126 that the sandbox directory
    // could not be entered.
    _exit(127);
}

// Gives the exit status and leaves `sig` alone, or gives -1 and stores the signal's number: a
// program killed by SIGKILL yields -1 with sig 9.
int decode(int st, int& sig) {
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    sig = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    return -1;
}

winsize window(int rows, int cols, int xpixel, int ypixel) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_xpixel = static_cast<unsigned short>(xpixel);
    ws.ws_ypixel = static_cast<unsigned short>(ypixel);
    return ws;
}

// Takes `prefix` by value, so the caller's own stays as it was and can still be tested for
// emptiness afterwards. {"strace", "-f"} with the argument "check" becomes strace -f, the binary,
// check.
std::vector<std::string> command(std::vector<std::string> prefix,
                                 const std::vector<std::string>& args) {
    prefix.emplace_back(EQUIPDB_BIN);
    prefix.insert(prefix.end(), args.begin(), args.end());
    return prefix;
}

}  // namespace

result run(const sandbox& box, const std::string& input, std::vector<std::string> env,
           std::vector<std::string> args, std::vector<std::string> prefix) {
    int in[2], out[2], err[2];
    if (::pipe(in) || ::pipe(out) || ::pipe(err)) throw std::runtime_error("pipe");
    auto argv = command(prefix, args);
    // The leak checker cannot work under ptrace.
    if (!prefix.empty()) env.insert(env.begin(), "ASAN_OPTIONS=detect_leaks=0");
    auto envv = with_locale(env, "C");
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // The child has to drop its copy of in[1] above all: while it held a write end of its own
        // stdin, it would never see the end of input.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
        exec_program(box, argv, envv);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ::signal(SIGPIPE, SIG_IGN);
    std::size_t sent = 0;
    result r;
    pollfd p[3] = {{in[1], POLLOUT, 0}, {out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    if (input.empty()) {
        ::close(in[1]);
        // poll skips a negative descriptor and clears its revents, so -1 marks a pipe as finished
        // here and in the loop below.
        p[0].fd = -1;
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Only the outputs keep the loop going. A program may end without reading all its input, and
    // that must not hold up the result.
    while ((p[1].fd >= 0 || p[2].fd >= 0) && std::chrono::steady_clock::now() < until) {
        // The one-second limit brings the loop back to its deadline check even when the program is
        // silent.
        if (::poll(p, 3, 1000) < 0) continue;
        if (p[0].fd >= 0 && (p[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t w = ::write(in[1], input.data() + sent, input.size() - sent);
            if (w > 0) sent += static_cast<std::size_t>(w);
            // A failed write means the reader has gone; with SIGPIPE ignored it comes back as an
            // error, and the rest of the input is dropped.
            if (w < 0 || sent == input.size()) {
                ::close(in[1]);
                p[0].fd = -1;
            }
        }
        for (int k = 1; k < 3; ++k) {
            // A pipe whose writer has closed may report POLLHUP without POLLIN. It must still be
            // read, as the read of 0 bytes is what retires the descriptor.
            if (p[k].fd < 0 || !(p[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[65536];
            ssize_t n = ::read(p[k].fd, buf, sizeof buf);
            if (n <= 0) {
                ::close(p[k].fd);
                p[k].fd = -1;
                continue;
            }
            (k == 1 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
        }
    }
    for (auto& q : p)
        if (q.fd >= 0) ::close(q.fd);
    if (std::chrono::steady_clock::now() >= until) ::kill(pid, SIGKILL);
    int st = 0;
    ::waitpid(pid, &st, 0);
    r.status = decode(st, r.signal);
    return r;
}

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    // The bound is <= so that an empty last entry is seen too. For "/bin:" (size 5) the first pass
    // ends at 4, the second starts at 5 and yields "", which stands for the current directory;
    // then at is 6 and the loop ends.
    for (std::size_t at = 0; at <= dirs.size();) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(at, end - at);
        if (dir.empty()) dir = ".";
        if (::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

::testing::AssertionResult strace_available() {
    if (on_path("strace")) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "strace is needed: install the strace package";
}

// ---- the pseudo-terminal -------------------------------------------------------------------
terminal::terminal(const sandbox& box, int rows, int cols, std::vector<std::string> env,
                   std::vector<std::string> prefix, int xpixel, int ypixel) {
    winsize ws = window(rows, cols, xpixel, ypixel);
    if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0)
        throw std::runtime_error("openpty");
    ::tcgetattr(slave_, &start_);
    // Defaults go in at the front because environment() applies changes in order and a later one
    // replaces an earlier one, so the caller's entries win.
    env.insert(env.begin(), "TERM=xterm-256color");
    // Not inside a multiplexer, whatever the tests run in, unless a test says so.
    env.insert(env.begin(), {"TMUX", "STY"});
    if (!prefix.empty()) env.insert(env.begin(), "ASAN_OPTIONS=detect_leaks=0");
    auto argv = command(prefix, {});
    auto envv = with_locale(env, "C.UTF-8");
    // The program runs as a foreground job of a session whose leader waits for it, as under
    // a shell: a job whose group has no parent in its session would ignore Ctrl-Z.
    int link[2];
    if (::pipe(link) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setsid();
        ::ioctl(slave_, TIOCSCTTY, 0);
        pid_t g = ::fork();
        if (g == 0) {
            ::setpgid(0, 0);
            ::signal(SIGTTOU, SIG_IGN);
            ::tcsetpgrp(slave_, ::getpgrp());
            ::signal(SIGTTOU, SIG_DFL);
            for (int fd = 0; fd < 3; ++fd) ::dup2(slave_, fd);
            ::close(master_);
            ::close(slave_);
            ::close(link[0]);
            ::close(link[1]);
            exec_program(box, argv, envv);
        }
        ::setpgid(g, g);
        // The program is a grandchild, so the test can learn its pid only through this pipe. It is
        // sent after setpgid, so the group is in place once the constructor returns.
        if (::write(link[1], &g, sizeof g) != sizeof g) _exit(125);
        int st = 0;
        // Without WUNTRACED a stop is not reported, so the leader keeps waiting while the program
        // is suspended by Ctrl-Z.
        while (::waitpid(g, &st, 0) < 0 && errno == EINTR) {
        }
        // The leader ends the way the program did, by the same status or the same signal, so that
        // wait() can read the program's end from the leader.
        if (WIFEXITED(st)) _exit(WEXITSTATUS(st));
        ::signal(WTERMSIG(st), SIG_DFL);
        ::kill(::getpid(), WTERMSIG(st));
        _exit(126);
    }
    ::close(link[1]);
    if (::read(link[0], &prog_, sizeof prog_) != sizeof prog_) throw std::runtime_error("fork");
    ::close(link[0]);
}

// Once the leader is reaped its pid may belong to another process, hence the check before killing.
terminal::~terminal() {
    if (!reaped_) {
        ::kill(prog_, SIGKILL);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
    ::close(slave_);
}

void terminal::type(const std::string& bytes) {
    std::size_t k = 0;
    while (k < bytes.size()) {
        ssize_t w = ::write(master_, bytes.data() + k, bytes.size() - k);
        if (w <= 0) break;
        k += static_cast<std::size_t>(w);
    }
}

void terminal::pump(int ms) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return;
    char buf[65536];
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) seen_.append(buf, static_cast<std::size_t>(n));
}

// Searches the collected bytes again after each read, so text split between two reads is found.
// The search comes before the clock, so text already on the screen succeeds even with ms at 0.
bool terminal::wait_for(const std::string& what, int ms, std::size_t from) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (seen_.find(what, from) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= until) return false;
        pump(50);
    }
    return true;
}

void terminal::resize(int rows, int cols, int xpixel, int ypixel) {
    winsize ws = window(rows, cols, xpixel, ypixel);
    ::ioctl(master_, TIOCSWINSZ, &ws);
}

// With a prefix, prog_ is the prefix command, and the signal goes to that.
void terminal::signal(int sig) { ::kill(prog_, sig); }

// Leaves ICANON off on the terminal, so compare modes() with start_modes() before calling this.
std::size_t terminal::unread_input() {
    // A half line waits in the line discipline unseen: without it, every byte counts.
    termios t = modes();
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    ::tcsetattr(slave_, TCSANOW, &t);
    int n = 0;
    ::ioctl(slave_, FIONREAD, &n);
    return static_cast<std::size_t>(n);
}

// Past the deadline both processes are killed and the loop runs on until the leader is reaped; the
// result is then negative, such as -9. Reading goes on meanwhile, since a program blocked on a
// full terminal could not end. Later calls return the stored status.
int terminal::wait() {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(PATIENCE_MS);
    while (!reaped_) {
        int st = 0;
        pid_t r = ::waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
            break;
        }
        if (std::chrono::steady_clock::now() >= until) {
            ::kill(prog_, SIGKILL);
            ::kill(pid_, SIGKILL);
        }
        pump(20);
    }
    // Output written just before the end may still be in the terminal, so a few more reads collect
    // it.
    for (int k = 0; k < 5; ++k) pump(10);
    return status_;
}

bool terminal::stopped(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::string path = "/proc/" + std::to_string(prog_) + "/stat";
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream f(path);
        std::string line;
        std::getline(f, line);
        // The line reads like "123 (name) T 1 ...". The name may itself hold a parenthesis, so the
        // last one is taken, and the state letter stands two places after it.
        auto close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T')
            return true;
        pump(20);
    }
    return false;
}

// Asks through the test's own slave descriptor, which stays open, so the modes can be read after
// the program has ended.
termios terminal::modes() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
}

bool sleeps_in(pid_t pid, long sysno) {
    const std::string proc = "/proc/" + std::to_string(pid);
    // The blank ends the number: "23 " matches a record starting "23 0x0" but not one starting
    // "230 ".
    const std::string want = std::to_string(sysno) + " ";
    // The state after the command name in parentheses, then the call it sleeps in.
    std::string stat, call;
    std::getline(std::ifstream(proc + "/stat"), stat);
    std::getline(std::ifstream(proc + "/syscall"), call);
    auto close = stat.rfind(')');
    bool sleeping = close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
    return sleeping && call.compare(0, want.size(), want) == 0;
}

// Compares field by field, as a memcmp of the whole struct would take in padding; line speeds are
// not compared.
bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool to_ok(terminal& t, const std::string& startup) {
    if (!t.wait_for("\x1b[?1049h")) return false;
    t.type("k");
    if (!t.wait_for(START_LAST)) return false;
    t.type(startup + "\r");
    return t.wait_for(OK);
}

std::size_t to_menu(terminal& t, const std::string& startup) {
    if (!to_ok(t, startup)) return std::string::npos;
    // Taken before the key is sent, so that only bytes printed after it can match the menu's last
    // item.
    std::size_t mark = t.screen().size();
    t.type("k");
    if (!t.wait_for(MENU_LAST, PATIENCE_MS, mark)) return std::string::npos;
    return mark;
}

std::string hex(const std::string& bytes, std::size_t from, std::size_t n) {
    std::string s;
    char t[4];
    // i - from < n, not i < from + n, which would wrap around when n is npos.
    for (std::size_t i = from; i < bytes.size() && i - from < n; ++i) {
        // The cast keeps a byte such as 0xFC from being sign-extended to FFFFFFFC, which would not
        // fit: t holds two digits, a blank and the NUL.
        std::snprintf(t, sizeof t, "%02X ", static_cast<unsigned char>(bytes[i]));
        s += t;
    }
    if (!s.empty()) s.pop_back();
    return s;
}

std::vector<std::string> environment(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const auto& c : changes) {
        const std::string name = c.substr(0, c.find('='));
        std::erase_if(env, [&](const std::string& v) {
            // The "=" is part of the comparison, so changing TERM leaves TERMINFO alone.
            return v.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (c.find('=') != std::string::npos) env.push_back(c);
    }
    return env;
}

// The pointers hold only while `v` lives and is not changed.
std::vector<char*> cstrs(std::vector<std::string>& v) {
    std::vector<char*> p;
    for (auto& s : v) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

std::vector<std::string> traced(const sandbox& box, const std::string& input,
                                const std::string& calls) {
    auto r = run(box, input, {}, {},
                 {"strace", "-f", "-y", "-o", box.at("trace").string(), "-e", "trace=" + calls});
    // EXPECT, since ASSERT cannot be used in a function that returns a value; the lines are
    // returned even after a failure.
    EXPECT_EQ(r.status, 0) << r.err;
    return trace_lines(box.at("trace"));
}

std::vector<std::string> trace_lines(const fs::path& log) {
    std::ifstream f(log);
    std::vector<std::string> lines;
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    return lines;
}

// Tests the last path component only, so a match in a parent directory's name does not count for
// the files below it.
std::vector<std::string> temp_files(const fs::path& dir) {
    std::vector<std::string> t;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().filename().string().find(".equipdb-") != std::string::npos)
            t.push_back(e.path().string());
    return t;
}

}  // namespace e2e
