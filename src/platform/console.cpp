// The console over a terminal or pipes: modes, signals, buffered output, blocking reads.
#include "platform/console.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/input.h"
#include "platform/text.h"

namespace con {
namespace {

// ---- state ---------------------------------------------------------------------------------
bool in_tty = false;
bool out_tty = false;
bool have_saved = false;
termios saved{};  // the terminal's modes as we found them

enum mode { ORIGINAL, LINE, KEY };
volatile sig_atomic_t cur_mode = ORIGINAL;
volatile sig_atomic_t resumed = 0;  // a stop ended: modes and screen need setting again

input in;              // what was typed and not yet read
screen_hooks shown{};  // the presenter's calls; all null until it registers
int in_fd = 0;         // where keys and lines come from
int out_fd = 1;        // where the dialogue goes

char out[1 << 16];  // output not yet written
volatile std::size_t on = 0;

// A pause this long after a lone ESC means the Esc key, not the start of a sequence; after a
// sequence begun but not finished, that nothing more of it is coming.
constexpr int ESC_PAUSE_MS = 40;

// ---- writing -------------------------------------------------------------------------------
char last_out = '\n';  // the last byte that went to stdout

// Writes all of it; false with errno set when the descriptor takes no more. Async-signal-safe.
bool write_all(int fd, const char* p, std::size_t n) {
    if (fd == out_fd && n > 0) last_out = p[n - 1];
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

void restore_terminal();

// The dialogue cannot reach its reader (a closed pipe, a full disk): nothing more can be said
// there, so the program ends, with the files as the last finished step left them.
[[noreturn]] void output_lost(int err) {
    on = 0;
    char line[256];
    int n = std::snprintf(line, sizeof line, "equipdb: cannot write standard output: %s\n",
                          std::strerror(err));
    write_all(2, line, static_cast<std::size_t>(n));
    restore_terminal();
    std::exit(1);
}

void send(const char* p, std::size_t n) {
    if (!write_all(out_fd, p, n)) output_lost(errno);
}

void append(const char* p, std::size_t n) {
    if (on + n > sizeof out) flush();
    if (n > sizeof out) {
        send(p, n);
        return;
    }
    std::memcpy(out + on, p, n);
    on = on + n;
}

void append_text(const char* cp, std::size_t n) {
    constexpr std::size_t CHUNK = 1024;
    char buf[CHUNK * text::UTF8_MAX + 1];
    while (n > 0) {
        std::size_t chunk = n < CHUNK ? n : CHUNK;
        std::size_t len = text::to_locale(cp, chunk, buf, sizeof buf);
        append(buf, len);
        cp += chunk;
        n -= chunk;
    }
}

// ---- terminal modes ------------------------------------------------------------------------
termios mode_of(int m) {
    termios t = saved;
    if (m == LINE) {
        t.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ISIG | IEXTEN;
        t.c_iflag |= ICRNL;
        t.c_iflag &= ~(INLCR | IGNCR);
        if (text::utf8()) t.c_iflag |= IUTF8;  // backspace takes back a whole Cyrillic letter
    } else if (m == KEY) {
        t.c_lflag &= ~(ICANON | ECHO);
        t.c_lflag |= ISIG;  // Ctrl-C and Ctrl-Z stay signals
        t.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
    }
    return t;
}

void apply_mode(int m) {
    if (!have_saved) return;
    termios t = mode_of(m);
    ::tcsetattr(0, TCSANOW, &t);
}

void enter(int m) {
    if (!have_saved || cur_mode == m) return;
    apply_mode(m);
    cur_mode = m;
}

// Async-signal-safe: puts the terminal back as we found it.
void restore_terminal() {
    std::size_t n = 0;
    const char* leave = shown.leave ? shown.leave(n) : nullptr;
    if (n) write_all(1, leave, n);
    if (have_saved) ::tcsetattr(0, TCSANOW, &saved);
}

// ---- signals -------------------------------------------------------------------------------
// Every signal whose default action ends the program first puts the terminal back, then is
// raised again with that default action, so a shell sees 128 + n. A broken pipe and a file
// grown past its limit are no signals here: the write fails and is reported like any other.
constexpr int ENDING[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2,  SIGALRM,
                          SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};
// A crash in our own code. The sanitizers of the test build report these themselves.
constexpr int CRASHES[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

void (*volatile crash_cleanup)() = nullptr;  // what a crash undoes while signals are held

// The signals held while a file is rewritten: every catchable one that would end us.
sigset_t ending() {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : ENDING) sigaddset(&s, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&s, sig);
    return s;
}

void on_fatal(int sig) {
    if (on) write_all(out_fd, out, on);
    on = 0;
    restore_terminal();
    ::signal(sig, SIG_DFL);
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, sig);
    ::sigprocmask(SIG_UNBLOCK, &s, nullptr);
    ::raise(sig);
}

void on_crash(int sig) {
    if (crash_cleanup) crash_cleanup();
    on_fatal(sig);
}

void on_cont(int) {
    if (cur_mode != ORIGINAL) apply_mode(cur_mode);
    resumed = 1;
}

void on_stop(int) {
    int e = errno;
    restore_terminal();
    ::signal(SIGTSTP, SIG_DFL);
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &s, nullptr);
    ::raise(SIGTSTP);  // we stop here until SIGCONT
    struct sigaction sa {};
    sa.sa_handler = on_stop;
    ::sigaction(SIGTSTP, &sa, nullptr);
    if (cur_mode != ORIGINAL) apply_mode(cur_mode);
    resumed = 1;
    errno = e;
}

void handle(int sig, void (*fn)(int)) {
    struct sigaction sa {};
    sa.sa_handler = fn;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
}

void install_signals() {
    for (int sig : ENDING) handle(sig, on_fatal);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) handle(sig, on_fatal);
#if !defined(__SANITIZE_ADDRESS__)
    for (int sig : CRASHES) handle(sig, on_crash);
#endif
    handle(SIGPIPE, SIG_IGN);
    handle(SIGXFSZ, SIG_IGN);
    handle(SIGTSTP, on_stop);
    handle(SIGCONT, on_cont);  // no SA_RESTART: a blocked read returns, so we can redraw
}

void after_resume() {
    if (!resumed) return;
    resumed = 0;
    if (shown.resume) shown.resume();
}

// ---- reading -------------------------------------------------------------------------------
bool input_ready(int timeout_ms) {
    pollfd p{in_fd, POLLIN, 0};
    int r;
    do r = ::poll(&p, 1, timeout_ms);
    while (r < 0 && errno == EINTR && !resumed);
    return r > 0;
}

// Waits until input can be read. SIGCONT is let through only while we wait, so a stop that
// ends just before the wait still redraws at once instead of after the next key.
bool wait_for_input() {
    sigset_t cont, old;
    sigemptyset(&cont);
    sigaddset(&cont, SIGCONT);
    ::sigprocmask(SIG_BLOCK, &cont, &old);
    if (resumed) {
        after_resume();
        flush();
    }
    pollfd p{in_fd, POLLIN, 0};
    int r = ::ppoll(&p, 1, nullptr, &old);
    int e = errno;
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    return !(r < 0 && e == EINTR);  // interrupted: look again; anything else: read and see
}

// Input that fails is no end of input: the dialogue cannot go on, and says why.
[[noreturn]] void read_failed(int err) {
    error_line("cannot read standard input: %s", std::strerror(err));
    quit(1);
}

// Reads what is there into the input machine; false at end of input.
bool refill(int m) {
    for (;;) {
        // The mode before the prompt shows: a key typed the moment it appears is read in it.
        enter(m);
        if (!input_ready(0)) flush();  // the read would wait: show everything first
        if (!wait_for_input()) continue;
        unsigned char buf[4096];
        std::size_t want = in.room() < sizeof buf ? in.room() : sizeof buf;
        // On a terminal a key read takes no more than it needs: what is typed ahead stays
        // with the terminal, which hands it to the next line read as a line.
        if (m == KEY && in_tty) want = 1;
        if (want == 0) return true;
        ssize_t r = ::read(in_fd, buf, want);
        if (r > 0) {
            in.feed(buf, static_cast<std::size_t>(r));
            return true;
        }
        if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (r < 0) read_failed(errno);
        in.end();
        return false;
    }
}

}  // namespace

// ---- life ----------------------------------------------------------------------------------
void init() {
    text::init_locale();
    in.set_utf8(text::utf8());
    in_tty = ::isatty(0);
    out_tty = ::isatty(1);
    if (in_tty && ::tcgetattr(0, &saved) == 0) have_saved = true;
    install_signals();
}

void quit(int status) {
    flush();
    restore_terminal();
    cur_mode = ORIGINAL;
#ifdef EQUIPDB_FUZZ
    throw ended{status};  // the fuzz build only: the fuzz target outlives every way out
#else
    std::exit(status);
#endif
}

void error_line(const char* fmt, ...) {
    flush();
    char msg[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    char line[1200];
    // On a shared terminal the message starts its own line, after a failure word.
    const char* nl = out_tty && ::isatty(2) && last_out != '\n' ? "\n" : "";
    int n = std::snprintf(line, sizeof line, "%sequipdb: %s\n", nl, msg);
    write_all(2, line,
              n < static_cast<int>(sizeof line) ? static_cast<std::size_t>(n) : sizeof line - 1);
}

void fail(const char* word, const char* verb, const char* file, const char* reason) {
    put(word);
    char name[256];
    text::to_locale(file, std::strlen(file), name, sizeof name);
    error_line("cannot %s %s: %s", verb, name, reason);
    quit(1);
}

void end_of_input() {
    error_line("end of input");
    quit(1);
}

// ---- output --------------------------------------------------------------------------------
void printf(const char* fmt, ...) {
    char buf[8192];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    append_text(buf, static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n)
                                                              : sizeof buf - 1);
}

void put(const char* s) { append_text(s, std::strlen(s)); }

void clrscr() {
    if (out_tty && !(shown.showing && shown.showing())) append("\x1b[H\x1b[2J", 7);
}

void flush() {
    if (shown.render) shown.render();
    std::size_t n = on;
    on = 0;
    send(out, n);
}

// ---- input ---------------------------------------------------------------------------------
typed token() {
    for (;;) {
        typed t;
        auto s = in.token(t);
        if (s == input::READY) return t;
        if (s == input::END) end_of_input();
        refill(LINE);
    }
}

void drop_line() { in.drop_line(); }

int getkey() {
    for (;;) {
        int c = 0;
        auto s = in.key(c);
        if (s == input::READY) return c;
        if (s == input::END) return END_OF_INPUT;
        // Something has begun that more bytes would finish (a lone ESC, a sequence, a terminal's
        // reply). A terminal sends a whole sequence at once: after a pause, what came is all.
        if (in_tty && in.queued() > 0) {
            flush();
            if (!input_ready(ESC_PAUSE_MS)) {
                if (in.key(c, true) == input::READY) return c;
                continue;
            }
        }
        refill(KEY);
    }
}

int getch() {
    int c = getkey();
    if (c == END_OF_INPUT) end_of_input();
    return c;
}

void attach(int from, int to) {
    flush();
    in_fd = from;
    out_fd = to;
    in.reset();
    in.set_utf8(text::utf8());
}

// ---- for the presenter ---------------------------------------------------------------------
void set_screen_hooks(const screen_hooks& h) { shown = h; }

bool out_is_terminal() { return out_tty; }

void emit_raw(const char* p, std::size_t n) { append(p, n); }

// ---- signal holding ------------------------------------------------------------------------
namespace {
int hold_depth = 0;
}  // namespace

hold_signals::hold_signals(void (*cleanup)()) {
    if (hold_depth++ == 0) {
        sigset_t s = ending();
        ::sigprocmask(SIG_BLOCK, &s, nullptr);
        crash_cleanup = cleanup;
    }
}

hold_signals::~hold_signals() {
    if (--hold_depth == 0) {
        crash_cleanup = nullptr;
        flush();  // a held signal may end us the moment it is let through
        sigset_t s = ending();
        ::sigprocmask(SIG_UNBLOCK, &s, nullptr);
    }
}

}  // namespace con
