// Graphic-terminal test support: a private X server, its windows, XTEST keys and screenshots.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/imagedecode.h"

namespace xs {

// A program a test runs (or a file it needs, by its absolute path) and the Debian package that
// brings it.
struct tool {
    const char* program;
    const char* package;
};

// Success when every program is on the PATH and every file is there; else a failure that names the
// package of each missing one ("xdotool is needed: install the xdotool package"). Such a test never
// skips.
::testing::AssertionResult have(const std::vector<tool>& tools);

// This process's environment with changes: "NAME=value" sets, "NAME" alone unsets.
std::vector<std::string> environment(const std::vector<std::string>& changes);

// A child in a process group of its own, with stdin from /dev/null and its output in `log` (or
// nowhere). The whole group is stopped when this goes, whatever path the test took.
class process {
   public:
    // `keep_fd` is a descriptor the child inherits as it is; every other one the test opened
    // with O_CLOEXEC stays behind.
    process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::filesystem::path& dir = {}, const std::filesystem::path& log = {},
            int keep_fd = -1);
    ~process() { stop(); }
    process(const process&) = delete;
    process& operator=(const process&) = delete;

    pid_t pid() const { return pid_; }
    bool alive();  // not exited yet
    // SIGTERM to the group, SIGKILL to it after a grace time, then the leader is reaped.
    void stop();

   private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

struct ran {
    int status = -1;  // exit status, -1 when killed or never started
    bool timed_out = false;
    std::string out, err;
};

// Runs a command to its end, killing it once `ms` have passed: a limit for a loaded machine.
ran run(const std::vector<std::string>& argv, const std::vector<std::string>& env, int ms = 30000);

// Xvfb on a display number it picks itself (-displayfd): it takes the first one free, so servers
// started side by side each get their own. It runs until this goes, kept from resetting when its
// last client leaves (-noreset). Throws std::runtime_error when it cannot be started or has not
// said its number within 30 s.
class xserver {
   public:
    xserver(int width, int height, const std::filesystem::path& log);
    const std::string& display() const { return display_; }
    // The environment for a client of this server, with more changes.
    std::vector<std::string> env(std::vector<std::string> changes = {}) const;
    ran tool(const std::vector<std::string>& argv, int ms = 30000) const;

   private:
    std::unique_ptr<process> p_;
    std::string display_;
};

struct window {
    std::string id;
    int x = 0, y = 0, w = 0, h = 0;  // on the root window
};

// The first visible window of a class, once it has a size; nullopt when none came in `ms`.
std::optional<window> find_window(const xserver& x, const std::string& cls, int ms);

// The root window's pixels where `area` lies; an empty image and `error` said on failure.
decode::image screenshot(const xserver& x, const window& area, std::string& error);

// Puts the pointer over the window, so that keys go to it (there is no window manager to give
// it the focus), then runs "xdotool <args>" through XTEST; false with `error` said on failure.
bool xdotool(const xserver& x, const window& over, const std::vector<std::string>& args,
             std::string& error);

}  // namespace xs
