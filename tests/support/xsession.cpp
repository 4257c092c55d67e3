// A private X server and the X tools the graphic-terminal tests drive, as child processes.
#include "support/xsession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/run.h"

namespace xs {
namespace fs = std::filesystem;
using steady = std::chrono::steady_clock;

namespace {

// The file mode 0644 counts only when the flags include O_CREAT, as for a process's log. O_CLOEXEC
// keeps the descriptor out of exec'd children; they get the copies that dup2 makes, which do not
// carry the flag.
int open_or_throw(const char* path, int flags) {
    int fd = ::open(path, flags | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error(std::string("open ") + path + ": " + std::strerror(errno));
    return fd;
}

// Forks and execs the command in a process group of its own with the given standard
// descriptors; throws when it cannot be started (its errno comes back through a pipe that the
// exec closes).
pid_t spawn(std::vector<std::string> argv, std::vector<std::string> env, const fs::path& dir,
            int in, int out, int err, int keep_fd) {
    // The pointer arrays and the directory string are made before the fork, so the child branch
    // has no strings of its own to build between fork and exec.
    auto a = e2e::cstrs(argv);
    auto e = e2e::cstrs(env);
    const std::string where = dir.string();
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        ::setpgid(0, 0);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // Clears close-on-exec in the child's copy only; the parent's descriptor keeps its flag,
        // so other children do not inherit it. The number stays the same, which lets a caller name
        // it in argv.
        if (keep_fd >= 0) ::fcntl(keep_fd, F_SETFD, 0);
        ::signal(SIGPIPE, SIG_DFL);
        int code = 0;
        // An empty directory leaves the child where the parent is. A failed chdir skips the exec,
        // so the command never runs in the wrong place.
        if (!where.empty() && ::chdir(where.c_str()) != 0)
            code = errno;
        else
            ::execvpe(a[0], a.data(), e.data());
        // Reached with code still 0 only when execvpe has returned, which it does only on failure.
        if (code == 0) code = errno;
        [[maybe_unused]] ssize_t w = ::write(report[1], &code, sizeof code);
        _exit(127);
    }
    ::setpgid(pid, pid);  // both sides set it, so it holds before either goes on
    ::close(report[1]);
    int code = 0;
    ssize_t n;
    while ((n = ::read(report[0], &code, sizeof code)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    // A whole int means the child failed before or at exec and is on its way to _exit, so it is
    // reaped here and no zombie is left. A successful exec closes the write end unwritten, and
    // read gives 0.
    if (n == sizeof code) {
        ::waitpid(pid, nullptr, 0);
        throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(code));
    }
    return pid;
}

// Whether the child has ended, leaving it a zombie: its process group id stays taken until it
// is reaped, so signalling the group can reach nobody else.
bool ended(pid_t pid) {
    // Zeroed because waitid with WNOHANG also returns 0 when the child is still running; si_pid
    // then stays 0 and the comparison below is false.
    siginfo_t info{};
    // An error, such as no such child, counts as ended, so that stop_group does not sit out its
    // grace time for nothing.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return true;
    return info.si_pid == pid;
}

// The leader is reaped last, after both signals, so its id cannot pass to another process in
// between. The wait ends early, within about 10 ms, once the leader is gone; SIGKILL still goes
// out for members that outlived it.
void stop_group(pid_t pid, int grace_ms) {
    ::kill(-pid, SIGTERM);
    auto until = steady::now() + std::chrono::milliseconds(grace_ms);
    while (!ended(pid) && steady::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(-pid, SIGKILL);  // whatever of the group is left, the leader too
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

::testing::AssertionResult have(const std::vector<tool>& tools) {
    std::string missing;
    // Goes through the whole list instead of stopping at the first gap, so one failure names
    // everything there is to install, joined by "; ".
    for (const tool& t : tools)
        if (t.program[0] == '/' ? ::access(t.program, R_OK) != 0 : !e2e::on_path(t.program))
            missing += std::string(missing.empty() ? "" : "; ") + t.program +
                       " is needed: install the " + t.package + " package";
    if (missing.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << missing;
}

std::vector<std::string> environment(const std::vector<std::string>& changes) {
    return e2e::environment(changes);
}

// ---- process -------------------------------------------------------------------------------
process::process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const fs::path& dir, const fs::path& log, int keep_fd) {
    int in = open_or_throw("/dev/null", O_RDONLY);
    // Stays -1 until opened, which tells the catch block whether there is a second descriptor to
    // close.
    int out = -1;
    try {
        out = log.empty() ? open_or_throw("/dev/null", O_WRONLY)
                          : open_or_throw(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
        // Output and errors share one open file, and so one offset: their lines follow each other
        // in the log instead of overwriting. If this throws, the destructor does not run, but
        // spawn has already reaped the failed child.
        pid_ = spawn(argv, env, dir, in, out, out, keep_fd);
    } catch (...) {
        ::close(in);
        if (out >= 0) ::close(out);
        throw;
    }
    ::close(in);
    ::close(out);
}

// The flags are tested first, since after reaping the id may belong to another process. A child
// found ended here remains a zombie until stop() reaps it.
bool process::alive() { return pid_ > 0 && !reaped_ && !ended(pid_); }

// Does nothing on a second call, so a test may stop the process itself and the destructor can
// still follow.
void process::stop() {
    if (pid_ <= 0 || reaped_) return;
    stop_group(pid_, 3000);
    reaped_ = true;
}

// ---- run -----------------------------------------------------------------------------------
ran run(const std::vector<std::string>& argv, const std::vector<std::string>& env, int ms) {
    ran r;
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        throw std::runtime_error("pipe");
    }
    int in = open_or_throw("/dev/null", O_RDONLY);
    pid_t pid = -1;
    try {
        pid = spawn(argv, env, {}, in, out[1], err[1], -1);
    } catch (const std::exception& e) {
        // A command that cannot be started is reported in the result, not thrown: status stays -1
        // and err says why.
        r.err = e.what();
    }
    ::close(in);
    ::close(out[1]);
    ::close(err[1]);
    // The parent's write ends had to be closed by now; while it held them, the reads below would
    // never see end of file.
    if (pid > 0) {
        auto until = steady::now() + std::chrono::milliseconds(ms);
        // Both pipes are watched together, because a child blocked on a full stderr pipe would
        // never finish the stdout being waited for. Entry k of p fills entry k of into.
        pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        std::string* into[2] = {&r.out, &r.err};
        int open = 2;
        while (open > 0) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - steady::now());
            // The time left is worked out anew each round, so a child that keeps printing cannot
            // stretch the limit. Output gathered before the timeout stays in the result.
            if (left.count() <= 0) {
                r.timed_out = true;
                break;
            }
            if (::poll(p, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
            for (int k = 0; k < 2; ++k) {
                if (p[k].fd < 0 || !(p[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                char buf[65536];
                ssize_t n = ::read(p[k].fd, buf, sizeof buf);
                if (n > 0) {
                    into[k]->append(buf, static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    // poll skips negative descriptors, so a finished stream no longer wakes it.
                    // The descriptor itself is still in out or err and is closed at the end.
                    p[k].fd = -1;
                    --open;
                }
            }
        }
        // The whole group is killed, helpers of the command included, and status keeps its -1.
        if (r.timed_out) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        } else {
            int st = 0;
            while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
            }
            r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    return r;
}

// ---- the X server --------------------------------------------------------------------------
xserver::xserver(int width, int height, const fs::path& log) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -noreset: a server resets when its last client leaves, and a client connecting meanwhile
    // (the terminal, just as an xdotool window search has ended) is turned away.
    try {
        // The write end goes in twice: as text for -displayfd and as keep_fd, so that the number
        // named is open in the server.
        p_ = std::make_unique<process>(
            std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                     screen, "-nolisten", "tcp", "-noreset"},
            environment({}), fs::path{}, log, fds[1]);
    } catch (...) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw;
    }
    ::close(fds[1]);
    // It writes the display number once it takes connections.
    std::string number;
    auto until = steady::now() + std::chrono::seconds(30);
    // The newline marks the number as complete: a read might bring only "1" of "12". Polling in
    // 100 ms slices lets the deadline be checked while nothing arrives.
    while (number.find('\n') == std::string::npos && steady::now() < until) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[32];
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        // End of file means the server has gone without a full line, so the wait ends at once
        // instead of after 30 s.
        if (n <= 0) break;
        number.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    // Throwing here destroys p_, which is already built, and so stops a server that is running but
    // silent.
    if (number.find('\n') == std::string::npos)
        throw std::runtime_error("Xvfb did not come up; its output is in " + log.string());
    display_ = ":" + number.substr(0, number.find('\n'));
}

// Takes the list by value so it can put its own entries ahead of the caller's. The two bare names
// are unset; the server is started without -auth, so its clients need no XAUTHORITY.
std::vector<std::string> xserver::env(std::vector<std::string> changes) const {
    // Clients of this server only: no other display, no Wayland compositor to prefer.
    changes.insert(changes.begin(), {"DISPLAY=" + display_, "WAYLAND_DISPLAY", "XAUTHORITY"});
    return environment(changes);
}

ran xserver::tool(const std::vector<std::string>& argv, int ms) const {
    return run(argv, env(), ms);
}

// ---- windows, pictures, keys ---------------------------------------------------------------
std::optional<window> find_window(const xserver& x, const std::string& cls, int ms) {
    auto until = steady::now() + std::chrono::milliseconds(ms);
    // Searches at least once, even with ms at 0. The limit is checked only between rounds, and
    // each xdotool call has its own longer one.
    do {
        ran s = x.tool({"xdotool", "search", "--onlyvisible", "--class", cls});
        std::istringstream ids(s.out);
        std::string id;
        // Only the first id printed is used. No match and a failed search both leave the output
        // without an id and lead to another try.
        if (ids >> id) {
            ran g = x.tool({"xdotool", "getwindowgeometry", "--shell", id});
            window w;
            w.id = id;
            std::istringstream lines(g.out);
            std::string line;
            while (std::getline(lines, line)) {
                auto eq = line.find('=');
                if (eq == std::string::npos) continue;
                const std::string k = line.substr(0, eq);
                const int v = std::atoi(line.c_str() + eq + 1);
                if (k == "X") w.x = v;
                if (k == "Y") w.y = v;
                if (k == "WIDTH") w.w = v;
                if (k == "HEIGHT") w.h = v;
            }
            // A window still at 1x1, or one whose geometry could not be read and so stayed 0x0, is
            // looked up again after the pause.
            if (w.w > 1 && w.h > 1) return w;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (steady::now() < until);
    return std::nullopt;
}

decode::image screenshot(const xserver& x, const window& area, std::string& error) {
    // An 800x600 window at 10,20 gives "800x600+10+20".
    const std::string crop = std::to_string(area.w) + "x" + std::to_string(area.h) + "+" +
                             std::to_string(area.x) + "+" + std::to_string(area.y);
    ran r = x.tool({"import", "-silent", "-window", "root", "-crop", crop, "-depth", "8", "ppm:-"});
    decode::image img;
    if (r.status != 0) {
        error = "import failed (" + std::to_string(r.status) + "): " + r.err;
        return img;
    }
    // P6 <w> <h> <maxval> and one blank, then the RGB bytes.
    std::istringstream head(r.out);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    head >> magic >> w >> h >> maxval;
    // tellg stands just after maxval, and the 1 skips the single blank. For "P6\n4 2\n255\n" it is
    // 10, so the pixels start at 11 and take 4 * 2 * 3 = 24 bytes; the output must hold at least
    // 35.
    const auto at = static_cast<std::size_t>(head.tellg()) + 1;
    const std::size_t size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3;
    // The stream state is tested first because after a failed parse the offset above means
    // nothing. Bytes beyond the picture are ignored.
    if (!head || magic != "P6" || maxval != 255 || w <= 0 || h <= 0 || r.out.size() < at + size) {
        error = "import gave no 8-bit PPM picture";
        return img;
    }
    // Filled only once every check has passed, so each failure returns an image still in its
    // default state.
    img.w = w;
    img.h = h;
    img.rgb.assign(r.out.begin() + static_cast<std::ptrdiff_t>(at),
                   r.out.begin() + static_cast<std::ptrdiff_t>(at + size));
    return img;
}

bool xdotool(const xserver& x, const window& over, const std::vector<std::string>& args,
             std::string& error) {
    // One connection does both, so the server takes the move before the keys (and --sync would
    // wait forever when the pointer is there already).
    std::vector<std::string> argv = {"xdotool", "mousemove", std::to_string(over.x + over.w / 2),
                                     std::to_string(over.y + over.h / 2)};
    // The arguments continue the same command line, where xdotool runs chained commands in order.
    // A window at x 100 and 80 wide has the pointer moved to 140 first.
    argv.insert(argv.end(), args.begin(), args.end());
    ran r = x.tool(argv);
    if (r.status == 0) return true;
    error = "xdotool failed (" + std::to_string(r.status) + "): " + r.err;
    return false;
}

}  // namespace xs
