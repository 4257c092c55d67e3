// The program fed in pieces through a pipe that stays open, its outputs read as they come.
#include "support/session.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <stdexcept>

namespace e2e {
namespace {

using steady = std::chrono::steady_clock;

int remaining(steady::time_point until) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - steady::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

session::session(const std::filesystem::path& dir, std::vector<std::string> prefix,
                 std::vector<std::string> env, int closed, const std::vector<std::string>& args,
                 const user* as) {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC))
        throw std::runtime_error("pipe");
    // The leak checker cannot work under ptrace.
    if (!prefix.empty()) env.insert(env.begin(), "ASAN_OPTIONS=detect_leaks=0");
    env.insert(env.begin(), "LC_ALL=C");
    auto envv = environment(env);
    prefix.emplace_back(EQUIPDB_BIN);
    prefix.insert(prefix.end(), args.begin(), args.end());
    auto a = cstrs(prefix);
    auto e = cstrs(envv);
    std::string where = dir.string();
    // A test writing to a program that has died must see EPIPE, not die of it.
    ::signal(SIGPIPE, SIG_IGN);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        // Only async-signal-safe calls from here: other threads of the test may hold locks.
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        if (closed >= 0) ::close(closed);  // its pipe's end closes at exec: the test sees an end
        // The groups first, while we may still set them; the user last.
        if (as && (::setgroups(as->groups.size(), as->groups.data()) != 0 ||
                   ::setgid(as->gid) != 0 || ::setuid(as->uid) != 0))
            _exit(125);
        if (::chdir(where.c_str()) != 0) _exit(126);
        ::execvpe(a[0], a.data(), e.data());
        _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
}

session::~session() {
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        reap(true);
    }
    for (int fd : {in_, out_, err_})
        if (fd >= 0) ::close(fd);
}

void session::send(const std::string& bytes) {
    std::size_t k = 0;
    while (in_ >= 0 && k < bytes.size()) {
        ssize_t w = ::write(in_, bytes.data() + k, bytes.size() - k);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            close_input();  // the program has gone: there is no one left to read it
            break;
        }
        k += static_cast<std::size_t>(w);
    }
}

void session::close_input() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
}

void session::close_output() {
    if (out_ >= 0) ::close(out_);
    out_ = -1;
}

void session::pump(int ms) {
    pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (::poll(p, 2, ms) <= 0) return;
    for (int k = 0; k < 2; ++k) {
        if (p[k].fd < 0 || !(p[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[65536];
        ssize_t n = ::read(p[k].fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        int& fd = k == 0 ? out_ : err_;
        if (n <= 0) {
            ::close(fd);
            fd = -1;
            continue;
        }
        (k == 0 ? r_.out : r_.err).append(buf, static_cast<std::size_t>(n));
    }
}

bool session::wait_until(const std::function<bool()>& done, int ms) {
    auto until = steady::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (done()) return true;
        if ((out_ < 0 && err_ < 0) || steady::now() >= until) return false;
        pump(std::min(remaining(until), 100));
    }
}

bool session::wait_out(const std::string& exactly, int ms) {
    return wait_until([&] { return r_.out == exactly; }, ms);
}

bool session::wait_err(const std::string& part, int ms) {
    return wait_until([&] { return r_.err.find(part) != std::string::npos; }, ms);
}

void session::reap(bool wait) {
    if (reaped_) return;
    int st = 0;
    pid_t got;
    do got = ::waitpid(pid_, &st, wait ? 0 : WNOHANG);
    while (got < 0 && errno == EINTR);
    if (got != pid_) return;
    reaped_ = true;
    if (WIFEXITED(st)) {
        r_.status = WEXITSTATUS(st);
    } else {
        r_.status = -1;
        r_.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    }
}

bool session::running() {
    reap(false);
    return !reaped_;
}

bool session::asleep_in(long sysno, int ms) {
    auto until = steady::now() + std::chrono::milliseconds(ms);
    while (running() && steady::now() < until) {
        if (sleeps_in(pid_, sysno)) return true;
        pump(5);
    }
    return false;
}

result session::finish(int ms) {
    finish_all({this}, ms);
    return r_;
}

void session::finish_all(const std::vector<session*>& all, int ms) {
    auto until = steady::now() + std::chrono::milliseconds(ms);
    for (session* s : all) s->close_input();
    for (;;) {
        std::vector<pollfd> p;
        for (session* s : all)
            for (int fd : {s->out_, s->err_})
                if (fd >= 0) p.push_back({fd, POLLIN, 0});
        if (p.empty() || steady::now() >= until) break;
        if (::poll(p.data(), p.size(), std::min(remaining(until), 100)) <= 0) continue;
        for (session* s : all) s->pump(0);
    }
    // A program that has closed its outputs may still be running: it gets what time is left.
    for (session* s : all) {
        while (s->running() && steady::now() < until) ::poll(nullptr, 0, 5);
        if (s->running()) ::kill(s->pid_, SIGKILL);  // a hung program fails its test
        s->reap(true);
    }
}

}  // namespace e2e
