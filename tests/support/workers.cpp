// Forked workers for sweeps of independent runs: a fault case per run, far too many to run in turn.
#include "support/workers.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

namespace e2e {
namespace {

bool write_all(int fd, const std::string& s) {
    // write may take only part of the data, so it resumes at k.
    for (std::size_t k = 0; k < s.size();) {
        ssize_t w = ::write(fd, s.data() + k, s.size() - k);
        if (w <= 0) return false;
        k += static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

std::vector<std::string> in_workers(std::size_t n,
                                    const std::function<std::string(std::size_t)>& job,
                                    const std::function<bool(const std::string&)>& last) {
    // hardware_concurrency may return 0 when unknown; the clamp then still gives 2 workers.
    const std::size_t workers =
        std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 2, 8);
    std::vector<std::string> out(n, "worker died");
    std::vector<std::pair<pid_t, int>> kids;
    // Worker k runs jobs k, k + workers, and so on: with 4 workers and n = 10, worker 1 runs 1, 5
    // and 9.
    for (std::size_t k = 0; k < std::min(workers, n); ++k) {
        int p[2];
        if (::pipe(p) != 0) return out;
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(p[0]);
            // Each verdict framed as "<index> <length>\n<text>".
            for (std::size_t j = k; j < n; j += workers) {
                std::string text = job(j);
                if (!write_all(p[1],
                               std::to_string(j) + " " + std::to_string(text.size()) + "\n" + text))
                    _exit(2);
                if (last && last(text)) break;
            }
            // _exit keeps the child from running the parent's exit handlers or flushing its copied
            // stdio buffers.
            _exit(0);
        }
        ::close(p[1]);
        // The parent's write end has to be closed by now, or the read loop below would never see
        // end of file.
        kids.emplace_back(pid, p[0]);
    }
    for (std::size_t k = 0; k < kids.size(); ++k) {
        auto [pid, fd] = kids[k];
        std::string all;
        char buf[65536];
        // Drain the pipe before waitpid: a child blocked on a full pipe could not exit.
        for (ssize_t got; (got = ::read(fd, buf, sizeof buf)) > 0;)
            all.append(buf, static_cast<std::size_t>(got));
        ::close(fd);
        int st = 0;
        ::waitpid(pid, &st, 0);
        // A worker that ended well and left jobs behind stopped on purpose.
        if (WIFEXITED(st) && WEXITSTATUS(st) == 0)
            for (std::size_t j = k; j < n; j += workers) out[j] = "not run";
        // Frames overwrite the marks set above. The length prefix lets a text hold newlines: "3
        // 2\nok" has nl = 3, takes 2 bytes from 4, and the next frame starts at 6.
        for (std::size_t at = 0; at < all.size();) {
            std::size_t nl = all.find('\n', at);
            if (nl == std::string::npos) break;
            std::size_t index = 0, len = 0;
            if (std::sscanf(all.c_str() + at, "%zu %zu", &index, &len) != 2) break;
            // A frame cut short is not stored, so its job keeps the earlier mark.
            if (index < n && nl + 1 + len <= all.size()) out[index] = all.substr(nl + 1, len);
            at = nl + 1 + len;
        }
    }
    return out;
}

}  // namespace e2e
