// What the graphic screens cost a terminal: bytes and time to the first frame, on a scripted
// pseudo-terminal that answers the program's queries as a text-only terminal, a sixel terminal
// and a kitty terminal would. Run by hand, never by ctest:
//
//     build/screens_bench build/equipdb [runs]
//
// Bytes: the title page, the first menu, one highlight move, a menu revisit (an operation that
// comes straight back). Time: from the start to the first byte of the first frame, for a
// terminal that answers at once, one that answers a second late (and then how long the program
// takes to show pixels after the answer), one that never answers, and EQUIPDB_GRAPHICS=cells.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

// A window of 140x50 cells of 10x20 pixels: the frame fits at scale 2 above the last row.
constexpr int ROWS = 50, COLS = 140;
constexpr int QUIET_MS = 300;  // no output this long: the screen is drawn

struct kind {
    const char* name;
    bool sixel, kitty;
    const char* mark;  // the first bytes of a frame in this mode
};

const kind KINDS[] = {
    {"cells", false, false, "\x1b[0;34;40m"},
    {"sixel", true, false, "\x1bP0;1q"},
    {"kitty", false, true, "\x1b_Ga=T"},
};

// The queries a terminal of each kind answers, each as it comes, in order.
struct query {
    const char* asked;
    const char* answer;
    bool (*answers)(const kind& k);
};
const query QUERIES[] = {
    {"\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\", "\x1b_Gi=31;OK\x1b\\",
     [](const kind& k) { return k.kitty; }},
    {"\x1b[14t", "\x1b[4;1000;1400t", [](const kind&) { return true; }},
    {"\x1b[16t", "\x1b[6;20;10t", [](const kind&) { return true; }},
    {"\x1b[?2;1;0S", "\x1b[?2;0;4096;4096S", [](const kind& k) { return k.sixel; }},
    {"\x1b[c", "\x1b[?62;4;22c", [](const kind& k) { return k.sixel; }},
    {"\x1b[c", "\x1b[?62;22c", [](const kind& k) { return !k.sixel; }},
};

class pty_run {
   public:
    pty_run(const char* bin, const char* dir, const std::vector<std::string>& env) {
        winsize ws{};
        ws.ws_row = ROWS;
        ws.ws_col = COLS;
        start_ = clock_type::now();
        pid_ = ::forkpty(&fd_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            if (::chdir(dir) != 0) _exit(127);
            ::setenv("TERM", "xterm-256color", 1);
            ::setenv("LC_ALL", "C.UTF-8", 1);
            ::unsetenv("EQUIPDB_GRAPHICS");
            ::unsetenv("COLORTERM");
            for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
            ::execl(bin, bin, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~pty_run() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        ::close(fd_);
    }
    void type(const std::string& s) {
        if (::write(fd_, s.data(), s.size()) < 0) std::perror("write");
    }
    // Reads for at most `ms`; true when something came.
    bool pump(int ms) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return false;
        char b[65536];
        ssize_t n = ::read(fd_, b, sizeof b);
        if (n <= 0) return false;
        seen.append(b, static_cast<std::size_t>(n));
        if (answering) answer();
        return true;
    }
    bool wait_for(const std::string& what, std::size_t from = 0, int ms = 10000) {
        auto until = clock_type::now() + std::chrono::milliseconds(ms);
        while (seen.find(what, from) == std::string::npos) {
            if (clock_type::now() > until) return false;
            if (!pump(20) && !alive()) return false;
        }
        return true;
    }
    bool alive() {
        if (::waitpid(pid_, nullptr, WNOHANG) == 0) return true;
        ::usleep(20000);
        return false;
    }
    void quiet() {
        while (pump(QUIET_MS)) {
        }
    }
    double ms_since_start() const {
        return std::chrono::duration<double, std::milli>(clock_type::now() - start_).count();
    }

    // Answers every query seen since the last call, as a terminal of kind `as` would.
    void answer() {
        for (; (asked_ = seen.find('\x1b', asked_)) != std::string::npos; ++asked_) {
            for (const query& q : QUERIES)
                if (seen.compare(asked_, std::strlen(q.asked), q.asked) == 0 && q.answers(*as))
                    type(q.answer);
        }
        asked_ = seen.size();
    }

    std::string seen;
    const kind* as = nullptr;
    bool answering = false;

   private:
    std::size_t asked_ = 0;
    int fd_ = -1;
    pid_t pid_ = -1;
    clock_type::time_point start_;
};

std::string fresh_dir() {
    char t[] = "/tmp/screens-bench-XXXXXX";
    if (!::mkdtemp(t)) std::perror("mkdtemp");
    return t;
}

void remove_dir(const std::string& d) {
    std::string cmd = "rm -rf '" + d + "'";
    if (std::system(cmd.c_str()) != 0) std::perror("rm");
}

// ---- bytes -----------------------------------------------------------------------------------
void bytes_of(const char* bin, const kind& k) {
    std::string dir = fresh_dir();
    {
        pty_run r(bin, dir.c_str(), {});
        r.as = &k;
        r.answering = true;
        r.quiet();
        std::size_t title = r.seen.size();
        r.type("k");
        r.wait_for("[2]");
        r.type("1 b.db\r");
        r.wait_for("ok");
        std::size_t at = r.seen.size();
        r.type("k");
        r.quiet();
        std::size_t menu = r.seen.size() - at;
        at = r.seen.size();
        r.type("\x1b[B");
        r.quiet();
        std::size_t move = r.seen.size() - at;
        at = r.seen.size();
        r.type("\r");  // editing an empty database comes straight back to the menu
        r.quiet();
        std::size_t again = r.seen.size() - at;
        std::printf("%-6s %12zu %12zu %12zu %12zu\n", k.name, title, menu, move, again);
        r.type("\x1b");
        r.quiet();
    }
    remove_dir(dir);
}

// ---- time to the first frame ---------------------------------------------------------------
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

constexpr double NEVER = 1e9;  // shown as "never": no pixels within the wait

struct timing {
    double first = 0;   // ms from the start to the first frame's first byte
    double redraw = 0;  // ms from a late answer to the pixels
};

// `late_ms`: < 0 never answers, 0 at once, else that late.
timing first_frame(const char* bin, const kind& k, int late_ms, bool forced_cells) {
    std::string dir = fresh_dir();
    timing t;
    {
        std::vector<std::string> env;
        if (forced_cells) env.push_back("EQUIPDB_GRAPHICS=cells");
        pty_run r(bin, dir.c_str(), env);
        r.as = &k;
        r.answering = late_ms == 0;
        const char* cells = "\x1b[0;34;40m";  // the title page's frame, in text cells
        const char* first = late_ms == 0 && !forced_cells ? k.mark : cells;
        r.wait_for(first);
        t.first = r.ms_since_start();
        if (late_ms > 0 && std::strcmp(k.mark, cells) != 0) {
            std::size_t at = r.seen.size();
            auto until = clock_type::now() + std::chrono::milliseconds(late_ms);
            while (clock_type::now() < until) r.pump(10);
            at = r.seen.size();
            auto sent = clock_type::now();
            r.answering = true;
            r.answer();
            if (!r.wait_for(k.mark, at))
                t.redraw = NEVER;
            else
                t.redraw =
                    std::chrono::duration<double, std::milli>(clock_type::now() - sent).count();
        }
        r.type("\x1b");
    }
    remove_dir(dir);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s path/to/equipdb [runs]\n", argv[0]);
        return 2;
    }
    char* bin = ::realpath(argv[1], nullptr);  // each run starts in a directory of its own
    if (!bin) {
        std::perror(argv[1]);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::printf("bytes sent, %dx%d cells of 10x20 pixels (scale 2 in pixel modes)\n", COLS, ROWS);
    std::printf("%-6s %12s %12s %12s %12s\n", "mode", "title page", "menu", "one move", "revisit");
    for (const kind& k : KINDS) bytes_of(bin, k);

    std::printf("\ntime to the first frame, ms (median of %d)\n", runs);
    std::printf("%-6s %12s %12s %12s %18s\n", "mode", "answering", "silent", "late (1 s)",
                "late: answer->px");
    std::vector<double> cells_forced;
    for (int i = 0; i < runs; ++i)
        cells_forced.push_back(first_frame(bin, KINDS[0], 0, true).first);
    for (const kind& k : KINDS) {
        std::vector<double> now, silent, late, redraw;
        for (int i = 0; i < runs; ++i) {
            now.push_back(first_frame(bin, k, 0, false).first);
            silent.push_back(first_frame(bin, k, -1, false).first);
            timing t = first_frame(bin, k, 1000, false);
            late.push_back(t.first);
            redraw.push_back(t.redraw);
        }
        char after[32] = "-";
        double m = median(redraw);
        if (k.sixel || k.kitty)
            std::snprintf(after, sizeof after, m >= NEVER ? "never" : "%.1f", m);
        std::printf("%-6s %12.1f %12.1f %12.1f %18s\n", k.name, median(now), median(silent),
                    median(late), after);
    }
    std::printf("EQUIPDB_GRAPHICS=cells: %.1f\n", median(cells_forced));
    return 0;
}
