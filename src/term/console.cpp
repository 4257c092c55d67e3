// The console over a terminal or pipes: modes, signals, buffered output, blocking reads.
#include "term/console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>

#include "term/ends.h"
#include "term/input.h"
#include "term/keys.h"
#include "text/text.h"

namespace con {
namespace {

// ---- state ---------------------------------------------------------------------------------
enum mode { ORIGINAL, LINE, KEY };

// Output not yet written, held up to this much (and sent before any wait): as large as a pipe
// holds, so a listing of 316 records leaves in a dozen writes.
constexpr std::size_t OUT_HELD_MOST = 64 * 1024;

// A pause this long after a lone ESC means the Esc key, not the start of a sequence; after a
// sequence begun but not finished, that nothing more of it is coming. Over a link with jitter
// the bytes of one arrow key can come tens of milliseconds apart. ESCDELAY overrides it.
constexpr int ESC_PAUSE_MS = 100;
constexpr int ESC_PAUSE_MAX = 5000;
// A terminal's string answer whose end has not come this long after its last byte never will.
constexpr int STRING_PAUSE_MS = 100;
// The most one read of a line or a script takes: a script's input in few reads.
constexpr std::size_t READ_MOST = 64 * 1024;

// ---- the terminal's answers ----------------------------------------------------------------
// How long a line read waits for answers due, and the end of the program.
constexpr int LINE_WAIT_MS = 100;
constexpr int END_WAIT_MS = 200;

// ---- writing -------------------------------------------------------------------------------
// While the program writes to the terminal, a signal that ends or stops it waits for the write
// to return (`writing`, `deferred`): only then is it known how much of an image string reached
// the terminal, and so how to end it. Each write is at most WRITE_MOST bytes, so it returns soon
// whatever the terminal does.
constexpr std::size_t WRITE_MOST = 4096;

// The screen's form of the texts put again and again: every prompt is asked once a field of a
// record, and converting it anew each time cost the dialogue more than anything else. A text is
// found by its address and used while the text there reads the same; one found changed (a
// buffer filled anew) is marked as changing and converted each time from then on. When the
// slots or the bytes run out, all are forgotten and made again as they come.
constexpr std::size_t KNOWN_SLOTS = 64;        // a power of two, well above the fixed prompts
constexpr std::size_t KNOWN_BYTES = 8 * 1024;  // their CP866 and screen forms, one after another
constexpr std::size_t KNOWN_LONGEST = 255;     // a longer text is converted each time

struct known_text {
    const char* at = nullptr;  // the text's address; null: a free slot
    bool changing = false;     // found changed once: no form kept
    std::uint16_t n = 0;       // its CP866 bytes at bytes[from], its screen form after them
    std::uint16_t screen_n = 0;
    std::uint16_t from = 0;
};
struct known_texts {
    known_text slot[KNOWN_SLOTS];
    std::size_t slots_used = 0;
    std::size_t bytes_used = 0;
    char bytes[KNOWN_BYTES];
};

// Everything the console keeps: one place, so that a test resets it with attach(). The flags a
// signal handler reads or writes are volatile sig_atomic_t.
struct state {
    // -- the terminal
    bool in_tty = false;
    bool out_tty = false;
    bool have_saved = false;
    termios saved{};  // the terminal's modes as we found them
    volatile sig_atomic_t cur_mode = ORIGINAL;
    volatile sig_atomic_t resumed = 0;  // a stop ended: modes and screen need setting again
    volatile sig_atomic_t resized = 0;  // the window changed size: the screen is laid out anew
    unsigned changes = 0;               // stops and resizes the reads have seen
    int in_fd = 0;                      // where keys and lines come from
    int out_fd = 1;                     // where the dialogue goes
    int esc_pause_ms = ESC_PAUSE_MS;
    bool changed = false;  // the files have begun to change: a lost output says they stay
    // Once the output is lost it stays lost: every later write throws the same failure, unwritten.
    bool lost = false;
    failure lost_as;

    // -- what calls up: storage's held-back writes and the screen's reading of an answer
    void (*flush_held_writes)() = nullptr;  // before a wait and at the end
    bool (*answer_to_screen)(const char*, std::size_t) = nullptr;
    // The file a crash removes while signals are held: the holder's buffer, read at the crash.
    const char* volatile crash_remove = nullptr;
    int hold_depth = 0;
    // The bytes that leave the screen up (NUL-ended), or none: data, for a signal handler.
    std::atomic<const char*> leave_screen{nullptr};
    static_assert(std::atomic<const char*>::is_always_lock_free, "a signal handler reads it");

    // -- input (what was typed and not yet read is `in`, at the end)
    // The dialogue's text since the last read: a notice nobody has answered yet (CP866).
    char notice[512];
    std::size_t notice_n = 0;
    // Its last piece, when that is a kept prompt's own bytes: pointed to, and copied only when
    // it is asked for or more comes (nearly every prompt is answered before either).
    const char* notice_last = nullptr;
    std::size_t notice_last_n = 0;

    // -- the terminal's answers. Every batch of queries ends with the primary device attributes,
    // which every terminal answers last: `due` counts the batches whose answers have not all come.
    volatile sig_atomic_t due = 0;
    volatile sig_atomic_t answered = 0;  // the terminal has answered something this run
    bool redo = false;                   // an answer changed what the screen up can show
    bool line_wait = false;              // the next line read first waits for the answers due
    // A screen's key reader was told it is about to wait (WAITING) and has drawn for that wait.
    bool screen_told = false;
    // It was handed a CHANGED, and has drawn and flushed for the wait it came at.
    bool screen_redrawn = false;

    // -- output (its block is `out`, near the end)
    volatile std::size_t held = 0;        // bytes of out not yet written
    char last_out = '\n';                 // the last byte that went to stdout
    volatile sig_atomic_t line_open = 0;  // the dialogue's last text ended inside a line
    volatile sig_atomic_t writing = 0;    // a write to the terminal is under way
    volatile sig_atomic_t deferred = 0;   // the signal that came meanwhile
    ends::stream sent;                    // what the bytes written left open on the terminal
    known_texts known;                    // the screen's UTF-8 form of the texts put often

    // The large buffers last, so that what is set as the program starts shares a page or two
    // and a buffer's pages are touched only as it fills.
    char out[OUT_HELD_MOST];
    input in;
};
state term_room;

void act_on_deferred();
void on_stop(int);
void hear_answers();

// Writes all of it; false with errno set when the descriptor takes no more. Async-signal-safe.
// What goes to the terminal is followed by ends, so an image cut off is ended on the way out.
bool write_all(int fd, const char* p, std::size_t n) {
    if (fd == term_room.out_fd && n > 0) term_room.last_out = p[n - 1];
    const bool tracked = fd == 1 && term_room.out_tty;
    while (n > 0) {
        term_room.writing = tracked;
        if (tracked) {  // bytes that continue an image already ended on the terminal are dropped
            std::size_t k = ends::cut_rest(term_room.sent, p, n);
            p += k;
            n -= k;
        }
        ssize_t w = 0;
        if (n > 0 && !term_room.deferred)
            w = ::write(fd, p, tracked && n > WRITE_MOST ? WRITE_MOST : n);
        if (w > 0 && tracked) ends::wrote(term_room.sent, p, static_cast<std::size_t>(w));
        term_room.writing = 0;
        act_on_deferred();
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Writes bytes that are no part of the program's stream (what ends it), unfollowed.
void write_closing(const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(1, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void restore_terminal();

// The dialogue cannot reach its reader (a closed pipe, a full disk): nothing more can be said
// there, so the dialogue goes no further, with the files as the last finished step left them.
[[noreturn]] void output_lost(int err) {
    term_room.held = 0;
    if (!term_room.lost) {
        term_room.lost_as = failed("", "cannot write standard output: %s%s", std::strerror(err),
                                   term_room.changed ? "; changes made before it are kept" : "");
        term_room.lost_as.output_lost = true;
        term_room.lost = true;
    }
    throw term_room.lost_as;
}

void send(const char* p, std::size_t n) {
    if (term_room.lost) output_lost(0);
    if (!write_all(term_room.out_fd, p, n)) output_lost(errno);
}

[[gnu::always_inline]] inline void append(const char* p, std::size_t n) {
    if (term_room.held + n > sizeof term_room.out) flush();
    if (n > sizeof term_room.out) {
        send(p, n);
        return;
    }
    std::memcpy(term_room.out + term_room.held, p, n);
    term_room.held = term_room.held + n;
}

void copy_note(const char* cp, std::size_t n) {
    if (n > sizeof term_room.notice) {  // only its end can show on one row anyway
        cp += n - sizeof term_room.notice;
        n = sizeof term_room.notice;
    }
    if (term_room.notice_n + n > sizeof term_room.notice) {
        std::size_t drop = term_room.notice_n + n - sizeof term_room.notice;
        std::memmove(term_room.notice, term_room.notice + drop, term_room.notice_n - drop);
        term_room.notice_n -= drop;
    }
    std::memcpy(term_room.notice + term_room.notice_n, cp, n);
    term_room.notice_n += n;
}

// The notice whole in its buffer: the last piece, if only pointed to, copied after the rest.
void settle_notice() {
    if (!term_room.notice_last) return;
    const char* p = term_room.notice_last;
    term_room.notice_last = nullptr;
    copy_note(p, term_room.notice_last_n);
}

void note(const char* cp, std::size_t n) {
    settle_notice();
    copy_note(cp, n);
}

// A text that stays where it is at least until the kept forms are dropped (which settles it
// first): a kept form's own bytes, or a ready text's, which stay for the whole run.
void note_kept(const char* cp, std::size_t n) {
    settle_notice();
    term_room.notice_last = cp;
    term_room.notice_last_n = n;
}

void forget_notice() {
    term_room.notice_n = 0;
    term_room.notice_last = nullptr;
}

// A text whose CP866 bytes cp[0 .. n) stay where they are until the kept forms are dropped,
// written by its screen form.
[[gnu::always_inline]] inline void put_known(const char* cp, std::size_t n, const char* screen,
                                             std::size_t screen_n) {
    note_kept(cp, n);
    if (n > 0) term_room.line_open = cp[n - 1] != '\n';
    append(screen, screen_n);
}

// Converts straight into the output block, a piece at a time that surely fits.
void append_text(const char* cp, std::size_t n) {
    note(cp, n);
    if (n > 0) term_room.line_open = cp[n - 1] != '\n';
    while (n > 0) {
        if (sizeof term_room.out - term_room.held < text::UTF8_MAX + 1) flush();
        std::size_t room = sizeof term_room.out - term_room.held;
        std::size_t piece = std::min(n, (room - 1) / text::UTF8_MAX);
        term_room.held =
            term_room.held + text::to_locale(cp, piece, term_room.out + term_room.held, room);
        cp += piece;
        n -= piece;
    }
}

// The slot of the text at s, or the free one where it would go: by its address, which is what
// a prompt's text keeps from one put to the next.
known_text* slot_for(const char* s) {
    known_texts& k = term_room.known;
    auto h = static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(s) * 0x9E3779B97F4A7C15u) >>
                                      (64 - 6));
    static_assert(KNOWN_SLOTS == 1 << 6, "the hash gives a slot's index");
    known_text* t = &k.slot[h];
    for (; t->at && t->at != s; t = &k.slot[(++h) % KNOWN_SLOTS]) {
    }
    return t;
}

// The UTF-8 form of the CP866 text s[0..n), for a UTF-8 screen: kept from an earlier put of the
// text at that address, or made now and kept; null for a text that changed at its address, or
// one too long to keep.
const known_text* known_form(const char* s, std::size_t n) {
    known_texts& k = term_room.known;
    if (n > KNOWN_LONGEST) return nullptr;
    known_text* t = slot_for(s);
    if (t->at) {
        if (t->changing) return nullptr;
        if (t->n == n && std::memcmp(k.bytes + t->from, s, n) == 0) return t;
        t->changing = true;
        return nullptr;
    }
    const std::size_t need = n + n * text::UTF8_MAX + 1;  // both forms, and to_utf8's NUL
    if (k.slots_used + 1 > KNOWN_SLOTS * 3 / 4 || k.bytes_used + need > KNOWN_BYTES) {
        settle_notice();  // it may point into the bytes dropped now
        for (known_text& each : k.slot) each = known_text{};
        k.slots_used = k.bytes_used = 0;
        return known_form(s, n);
    }
    char* at = k.bytes + k.bytes_used;
    std::memcpy(at, s, n);
    *t = {s, false, static_cast<std::uint16_t>(n),
          static_cast<std::uint16_t>(text::to_utf8(s, n, at + n, need - n)),
          static_cast<std::uint16_t>(k.bytes_used)};
    k.slots_used += 1;
    k.bytes_used += n + t->screen_n;
    return t;
}

// The form kept for the text at s, when the bytes there are still those it was kept for, and
// the NUL after them: the text is known without its length. The compare stops at a NUL in s,
// so a shorter text now at that address is never read past its end. Null otherwise.
const known_text* kept_form(const char* s) {
    const known_text* t = slot_for(s);
    if (!t->at || t->changing || std::strncmp(term_room.known.bytes + t->from, s, t->n) != 0 ||
        s[t->n] != '\0')
        return nullptr;
    return t;
}

// ---- terminal modes ------------------------------------------------------------------------
termios mode_of(int m) {
    termios t = term_room.saved;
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
    if (!term_room.have_saved) return;
    termios t = mode_of(m);
    ::tcsetattr(0, TCSANOW, &t);
}

void enter(int m) {
    if (!term_room.have_saved || term_room.cur_mode == m) return;
    apply_mode(m);
    term_room.cur_mode = m;
}

// Async-signal-safe: puts the terminal back as we found it. An image string cut off is ended
// first, then the presenter's screen left.
void restore_terminal() {
    std::size_t n = 0;
    const char* closing = term_room.out_tty ? ends::closing(term_room.sent, n) : nullptr;
    if (n) write_closing(closing, n);
    if (const char* leave = term_room.leave_screen.load()) {
        for (n = 0; leave[n];) ++n;
        write_closing(leave, n);
    }
    if (term_room.have_saved) ::tcsetattr(0, TCSANOW, &term_room.saved);
}

// ---- signals -------------------------------------------------------------------------------
// Every signal whose default action ends the program first puts the terminal back, then is
// raised again with that default action, so a shell sees 128 + n. A broken pipe and a file
// grown past its limit are no signals here: the write fails and is reported like any other.
constexpr int ENDING[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,  SIGALRM,
                          SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};
// A crash in our own code. The sanitizers of the test build report these themselves.
constexpr int CRASHES[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// The signals held while a file is rewritten: every catchable one that would end us.
sigset_t ending() {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : ENDING) sigaddset(&s, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&s, sig);
    return s;
}

// The signal again, with its default action and let through: the process ends (or stops) as
// the signal would have made it.
void raise_default(int sig) {
    ::signal(sig, SIG_DFL);
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, sig);
    ::sigprocmask(SIG_UNBLOCK, &s, nullptr);
    ::raise(sig);
}

void drain_answers();

// Ends the program as `sig` would, with the output held, the terminal put back and, on a
// terminal, the dialogue's last line ended, so the shell's word after it starts a line.
void end_by(int sig) {
    if (term_room.held) write_all(term_room.out_fd, term_room.out, term_room.held);
    term_room.held = 0;
    drain_answers();
    restore_terminal();
    if (term_room.out_tty && term_room.line_open) write_closing("\n", 1);
    raise_default(sig);
}

void on_fatal(int sig) {
    if (term_room.writing) {  // once the write returns: see write_all
        term_room.deferred = sig;
        return;
    }
    end_by(sig);
}

[[maybe_unused]] void on_crash(int sig) {
    const char* remove = term_room.crash_remove;
    if (remove && *remove) ::unlink(remove);  // async-signal-safe
    end_by(sig);
}

void on_cont(int) {
    if (term_room.cur_mode != ORIGINAL) apply_mode(term_room.cur_mode);
    term_room.resumed = 1;
}

void on_winch(int) { term_room.resized = 1; }

void stop_here() {
    int e = errno;
    restore_terminal();
    raise_default(SIGTSTP);  // we stop here until SIGCONT
    struct sigaction sa {};
    sa.sa_handler = on_stop;
    ::sigaction(SIGTSTP, &sa, nullptr);
    if (term_room.cur_mode != ORIGINAL) apply_mode(term_room.cur_mode);
    term_room.resumed = 1;
    errno = e;
}

void on_stop(int) {
    if (!term_room.writing) {
        stop_here();
    } else if (!term_room.deferred) {  // an ending signal that came first stays the one acted on
        term_room.deferred = SIGTSTP;
    }
}

// A signal that came while the terminal was written to, now that the write has returned.
void act_on_deferred() {
    int sig = term_room.deferred;
    if (!sig) return;
    term_room.deferred = 0;
    if (sig == SIGTSTP) {
        stop_here();
        return;
    }
    sigset_t s = ending();  // as in the handler: no other signal runs the way out again
    ::sigprocmask(SIG_BLOCK, &s, nullptr);
    end_by(sig);
}

// While an ending signal is acted on, every other one waits: the way out runs once.
void handle(int sig, void (*fn)(int)) {
    struct sigaction sa {};
    sa.sa_handler = fn;
    sigemptyset(&sa.sa_mask);
    if (fn == on_fatal || fn == on_crash) {
        sa.sa_mask = ending();
        sigaddset(&sa.sa_mask, SIGTSTP);
    }
    ::sigaction(sig, &sa, nullptr);
}

void install_signals(bool terminal) {
    // Without a terminal there is nothing to put back: the ending signals keep their default,
    // but for the few whose handler also sends what output is still held.
    if (terminal) {
        for (int sig : ENDING) handle(sig, on_fatal);
        for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) handle(sig, on_fatal);
    } else {
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) handle(sig, on_fatal);
    }
#if !defined(__SANITIZE_ADDRESS__)
    for (int sig : CRASHES) handle(sig, on_crash);
#endif
    handle(SIGPIPE, SIG_IGN);
    handle(SIGXFSZ, SIG_IGN);
    if (!terminal) return;
    handle(SIGTSTP, on_stop);
    // No SA_RESTART: a blocked read returns, so the screen can be drawn again.
    handle(SIGCONT, on_cont);
    handle(SIGWINCH, on_winch);
}

// What changed since the last wait: a stop, a change of the window's size, or an answer that
// changed what the screen up can show. The flags are taken; a stop or a resize no screen's key
// reader is told of is counted for window_changes().
key_event take_changes(bool told) {
    key_event e{key_event::CHANGED};
    e.again = term_room.redo;
    e.resumed = term_room.resumed;
    e.resized = term_room.resized;
    if (!told && (term_room.resumed || term_room.resized)) ++term_room.changes;
    term_room.redo = false;
    term_room.resumed = 0;
    term_room.resized = 0;
    return e;
}

// SIGCONT and SIGWINCH are let through only while we wait, so one that comes just before the
// wait is seen at once, not after the next key.
sigset_t changes_held() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGCONT);
    sigaddset(&s, SIGWINCH);
    return s;
}

// ---- reading -------------------------------------------------------------------------------
bool input_ready(int timeout_ms) {
    pollfd p{term_room.in_fd, POLLIN, 0};
    int r;
    do r = ::poll(&p, 1, timeout_ms);
    while (r < 0 && errno == EINTR && !term_room.resumed && !term_room.resized);
    return r > 0;
}

// What a wait for input ended in.
enum waited { READABLE, LOOK_AGAIN, CHANGED };

// Waits until input can be read. A stop, a resize or an answer that changed the screen seen
// first is CHANGED, its flags in `e`, where a screen's key reader waits (`events`); elsewhere
// the flags are taken and the wait goes on.
waited wait_for_input(bool events, key_event& e) {
    if (!term_room.in_tty) return READABLE;  // a pipe or a file: the read itself waits
    sigset_t hold = changes_held(), old;
    ::sigprocmask(SIG_BLOCK, &hold, &old);
    if (term_room.resumed || term_room.resized || term_room.redo) {
        e = take_changes(events);
        if (events) {
            ::sigprocmask(SIG_SETMASK, &old, nullptr);
            return CHANGED;
        }
        flush();
    }
    pollfd p{term_room.in_fd, POLLIN, 0};
    int r = ::ppoll(&p, 1, nullptr, &old);
    int err = errno;
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    return r < 0 && err == EINTR ? LOOK_AGAIN : READABLE;  // anything else: read and see
}

// Input that fails is no end of input: the dialogue cannot go on, and says why.
[[noreturn]] void read_failed(int err) {
    throw failed("", "cannot read standard input: %s", std::strerror(err));
}

// Input ran out where the dialogue needs it.
[[noreturn]] void end_of_input() { throw failed("", "end of input"); }

// What a refill ended in: bytes fed (or the end), or a moment for a screen's key reader.
enum class filled { FED, ENDED, WAITING, CHANGED };

// Before a wait, with the output held: the file writes, and a screen's key reader is told
// (WAITING) once, so that what it drew goes out with the rest. True when it is to be told now.
bool tell_before_wait(bool events) {
    if (term_room.flush_held_writes) term_room.flush_held_writes();
    if (events && !term_room.screen_told) {
        term_room.screen_told = true;
        return true;
    }
    term_room.screen_told = false;
    flush();
    return false;
}

// Reads what is there into the input machine. `events`: a screen's key reader reads, and is
// handed WAITING and CHANGED (in `e`).
filled refill(int m, bool events, key_event& e) {
    for (;;) {
        // The mode before the prompt shows: a key typed the moment it appears is read in it.
        enter(m);
        if (term_room.screen_redrawn) {  // out already, for this very wait
            term_room.screen_redrawn = false;
        } else if (input_ready(0)) {
            term_room.screen_told = false;  // no wait: what it drew goes out at the next one
        } else if (tell_before_wait(events)) {
            return filled::WAITING;
        }
        switch (wait_for_input(events, e)) {
            case CHANGED:
                term_room.screen_redrawn = true;  // it draws anew and flushes, then waits
                return filled::CHANGED;
            case LOOK_AGAIN:
                continue;
            case READABLE:
                break;
        }
        // Read straight into the input's queue. On a terminal a key read takes no more than it
        // needs: what is typed ahead stays with the terminal, which hands it to the next line
        // read as a line.
        std::size_t want = m == KEY && term_room.in_tty ? 1 : READ_MOST;
        unsigned char* to = term_room.in.fill_at(want);
        if (want == 0) return filled::FED;
        ssize_t r = ::read(term_room.in_fd, to, want);
        if (r > 0) {
            term_room.in.fed(static_cast<std::size_t>(r));
            hear_answers();
            return filled::FED;
        }
        if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (r < 0) read_failed(errno);
        term_room.in.end();
        hear_answers();
        return filled::ENDED;
    }
}

// The next key, or with `events` a moment for the screen's key reader.
key_event read_key(bool events) {
    for (;;) {
        key_event e{key_event::KEY};
        auto s = term_room.in.key(e.code);
        hear_answers();
        if (s == input::READY || s == input::END)
            term_room.screen_told = term_room.screen_redrawn = false;
        if (s == input::READY) {
            forget_notice();
            return e;
        }
        if (s == input::END) return {key_event::END};
        // Something has begun that more bytes would finish (a lone ESC, a sequence, a terminal's
        // reply). A terminal sends a whole sequence at once: after a pause, what came is all.
        if (term_room.in_tty && term_room.in.queued() > 0) {
            term_room.screen_redrawn = false;  // this wait is another
            if (tell_before_wait(events)) return {key_event::WAITING};
            const unsigned char* q = term_room.in.queue();
            bool string = q[0] == 0x1B && term_room.in.queued() > 1 && q[1] != '[' && q[1] != 'O';
            if (!input_ready(string ? std::max(term_room.esc_pause_ms, STRING_PAUSE_MS)
                                    : term_room.esc_pause_ms)) {
                auto after_pause = term_room.in.key(e.code, true);
                hear_answers();
                if (after_pause == input::READY) {
                    forget_notice();
                    term_room.screen_told = false;
                    return e;
                }
                continue;
            }
        }
        filled f = refill(KEY, events, e);
        if (f == filled::WAITING) return {key_event::WAITING};
        if (f == filled::CHANGED) return e;
    }
}

long long now_ms() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// An answer taken out of the input: the batch it ends is answered, and the presenter learns
// what it says.
void heard(const unsigned char* p, std::size_t n) {
    term_room.answered = 1;
    if (keys::device_attributes(p, n) && term_room.due > 0) term_room.due = term_room.due - 1;
    if (term_room.answer_to_screen &&
        term_room.answer_to_screen(reinterpret_cast<const char*>(p), n))
        term_room.redo = true;
}

// The answers the input machine took in the call just made, heard in the order they came.
// Called after every call that feeds or reads, before what it gave is used: a screen laid out
// next, or the key handed back, comes after the answers that came before it, as they came.
void hear_answers() {
    if (!term_room.in.answers_kept()) return;  // after nearly every call: none came
    const unsigned char* p = nullptr;
    std::size_t n = 0;
    while (term_room.in.next_answer(p, n)) heard(p, n);
}

// Counts off `due` the device attributes among the answers in b[0..n) and drops every other
// byte; what is left at the front is the start of an answer still coming (its count). The
// answers are told apart by the rule the key reader uses. Async-signal-safe.
std::size_t drop_answered(unsigned char* b, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        keys::answer_at a = keys::answer(b + i, n - i, false);
        if (a.is == keys::answer_at::MORE) break;
        if (a.is == keys::answer_at::NO) {
            ++i;
            continue;
        }
        if (keys::device_attributes(b + i, a.used) && term_room.due > 0)
            term_room.due = term_room.due - 1;
        i += a.used;
    }
    std::memmove(b, b + i, n - i);
    return n - i;
}

// At the end, an answer still due from a terminal that answers is read and dropped, so that
// it does not land in the shell's input; one silent so far costs nothing. Async-signal-safe.
void drain_answers() {
    if (!term_room.in_tty || term_room.due <= 0 || !term_room.answered) return;
    if (term_room.have_saved) {  // no line discipline holding the answer back, and no echo of it
        termios t = mode_of(KEY);
        ::tcsetattr(0, TCSANOW, &t);
    }
    const long long end = now_ms() + END_WAIT_MS;
    unsigned char b[2 * 4096];  // room for the longest answer the key reader takes whole
    std::size_t kept = 0;
    while (term_room.due > 0) {
        long long left = end - now_ms();
        if (left <= 0) break;
        pollfd p{0, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        ssize_t got = ::read(0, b + kept, sizeof b - kept);
        if (got <= 0) break;
        kept = drop_answered(b, kept + static_cast<std::size_t>(got));
    }
}

// ESCDELAY, as curses programs read it: milliseconds, 0 to 5000; any other value is said once.
void read_esc_delay() {
    const char* v = std::getenv("ESCDELAY");
    if (!v) return;
    long ms = 0;
    const char* p = v;
    for (; *p >= '0' && *p <= '9' && ms <= ESC_PAUSE_MAX; ++p) ms = ms * 10 + (*p - '0');
    if (p == v || *p || ms > ESC_PAUSE_MAX) {
        error_line("ESCDELAY=%s is no number of milliseconds from 0 to %d: waiting %d", v,
                   ESC_PAUSE_MAX, ESC_PAUSE_MS);
        return;
    }
    term_room.esc_pause_ms = static_cast<int>(ms);
}

}  // namespace

// ---- life ----------------------------------------------------------------------------------
bool claim_standard() {
    bool out_missing = false;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free number, which is fd, for those below it are open by now. Write-only,
        // so a read of a missing stdin still fails as it did while it was closed.
        int got = ::open("/dev/null", O_WRONLY);
        if (got != fd) {
            int e = got < 0 ? errno : EBADF;
            if (got >= 0) ::close(got);
            error_line("cannot open /dev/null: %s", std::strerror(e));
            return false;
        }
        if (fd == 1) out_missing = true;
    }
    // Nobody would see the dialogue, nor whether a change was made: nothing is begun.
    if (out_missing) error_line("cannot write standard output: %s", std::strerror(EBADF));
    return !out_missing;
}

void init() {
    text::init_locale();
    term_room.in.set_utf8(text::utf8());
    term_room.in_tty = ::isatty(0);
    term_room.out_tty = ::isatty(1);
    if (term_room.in_tty && ::tcgetattr(0, &term_room.saved) == 0) term_room.have_saved = true;
    install_signals(term_room.in_tty || term_room.out_tty);
    if (term_room.in_tty) read_esc_delay();  // piped keys are whole as they come: no pause to time
}

void say(const failure& f) {
    if (f.output_lost) {  // nothing more to stdout, and none of what was held for it
        term_room.held = 0;
        char line[failure::LINE_CAP + 16];
        int n = std::snprintf(line, sizeof line, "equipdb: %s\n", f.line);
        write_all(2, line, std::min(static_cast<std::size_t>(n), sizeof line - 1));
        return;
    }
    put(f.word);
    if (f.line[0]) error_line("%s", f.line);
}

void finish(bool output_lost) {
    if (!output_lost) {
        flush();
        drain_answers();
    }
    restore_terminal();
    term_room.cur_mode = ORIGINAL;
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
    const char* nl = term_room.out_tty && ::isatty(2) && term_room.last_out != '\n' ? "\n" : "";
    int n = std::snprintf(line, sizeof line, "%sequipdb: %s\n", nl, msg);
    write_all(2, line,
              n < static_cast<int>(sizeof line) ? static_cast<std::size_t>(n) : sizeof line - 1);
}

void changing_files() { term_room.changed = true; }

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

void put(const char* s) {
    const bool utf8 = text::utf8();
    const known_text* t = utf8 ? kept_form(s) : nullptr;
    const std::size_t n = t ? t->n : std::strlen(s);
    if (!t && utf8) t = known_form(s, n);
    if (!t) {
        append_text(s, n);
        return;
    }
    const char* cp = term_room.known.bytes + t->from;
    put_known(cp, n, cp + n, t->screen_n);
}

// A ready text that does not last: noted by a copy, as put notes one.
[[gnu::noinline]] void put_copied(const ready_text& t) {
    note(t.cp, t.n);
    if (t.n > 0) term_room.line_open = t.cp[t.n - 1] != '\n';
    append(t.screen, t.screen_n);
}

void put_ready(const ready_text& t) {
    if (!t.lasting) return put_copied(t);
    put_known(t.cp, t.n, t.screen, t.screen_n);
}

std::size_t to_screen(const char* s, std::size_t n, char* into, std::size_t cap) {
    return text::to_locale(s, n, into, cap);
}

void put_screen(const char* p, std::size_t n) { append(p, n); }

char* screen_room(std::size_t n) {
    static_assert(SCREEN_ROOM_MOST <= OUT_HELD_MOST);
    if (term_room.held + n > sizeof term_room.out) flush();
    return term_room.out + term_room.held;
}

void put_made(std::size_t k) { term_room.held = term_room.held + k; }

void clrscr() {
    if (term_room.out_tty && !term_room.leave_screen.load()) {
        append("\x1b[H\x1b[2J", 7);
        term_room.line_open = false;
    }
}

void flush() {
    std::size_t n = term_room.held;
    term_room.held = 0;
    send(term_room.out, n);
}

// ---- input ---------------------------------------------------------------------------------
typed token() {
    if (term_room
            .line_wait) {  // answers still due would land in the line: given a moment, with no echo
        term_room.line_wait = false;
        if (term_room.answered) await_answers(LINE_WAIT_MS);
    }
    typed t;  // one object, the one returned: built in place, never copied
    for (;;) {
        auto s = term_room.in.token(t);
        hear_answers();
        if (s == input::READY) {
            forget_notice();
            return t;
        }
        if (s == input::END) end_of_input();
        key_event unused;
        refill(LINE, false, unused);
    }
}

void drop_line() { term_room.in.drop_line(); }

int getkey() {
    key_event e = read_key(false);  // hands back no moments: only KEY and END
    return e.is == key_event::KEY ? e.code : END_OF_INPUT;
}

int getch() {
    int c = getkey();
    if (c == END_OF_INPUT) end_of_input();
    return c;
}

void attach(int from, int to) {
    flush();
    term_room.in_fd = from;
    term_room.out_fd = to;
    term_room.in.reset();
    term_room.in.set_utf8(text::utf8());
}

// ---- for the screen of the graphic pages ---------------------------------------------------
void screen_up(const char* leave) { term_room.leave_screen.store(leave); }

key_event next_key() { return read_key(true); }

unsigned window_changes() { return term_room.changes; }

void on_answer(bool (*fn)(const char* p, std::size_t n)) { term_room.answer_to_screen = fn; }

void before_wait(void (*fn)()) { term_room.flush_held_writes = fn; }

bool out_is_terminal() { return term_room.out_tty; }

bool window_size(window& w) {
    winsize ws{};
    if (::ioctl(1, TIOCGWINSZ, &ws) != 0) return false;
    w = {ws.ws_col, ws.ws_row, ws.ws_xpixel, ws.ws_ypixel};
    return true;
}

std::string_view unread_notice() {
    settle_notice();
    return {term_room.notice, term_room.notice_n};
}

void wait_for_resize() {
    if (!term_room.in_tty) return;
    sigset_t hold = changes_held(), old;
    ::sigprocmask(SIG_BLOCK, &hold, &old);
    if (!term_room.resized && !term_room.resumed) {
        // No descriptor to wait on: only a signal ends this wait, and the keys typed meanwhile
        // stay with the terminal for the screen that follows. This may run inside the wait for
        // input, which holds both signals back: here they must come through.
        sigset_t let = old;
        sigdelset(&let, SIGWINCH);
        sigdelset(&let, SIGCONT);
        ::ppoll(nullptr, 0, nullptr, &let);
    }
    if (term_room.resumed) {  // a stop in between: the modes are set again, whatever shows
        term_room.resumed = 0;
    }
    term_room.resized = 0;
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

bool ask(const char* query, std::size_t n) {
    if (!term_room.in_tty || !term_room.out_tty) return false;
    enter(KEY);  // no echo of the answers, and no line discipline holding them back
    flush();
    term_room.due =
        term_room.due + 1;  // before the query leaves: an ending at any moment after it knows
    term_room.line_wait = true;
    if (!write_all(term_room.out_fd, query, n)) output_lost(errno);
    return true;
}

bool await_answers(int ms) {
    if (!term_room.in_tty) return true;
    enter(KEY);
    flush();
    const long long end = now_ms() + ms;
    while (term_room.due > 0) {
        long long left = end - now_ms();
        if (left <= 0 || !input_ready(static_cast<int>(left))) break;
        std::size_t want = 512;  // answers are short: a small read at a time
        unsigned char* to = term_room.in.fill_at(want);
        if (want == 0) break;
        ssize_t got = ::read(term_room.in_fd, to, want);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) break;  // the end or a failure: the next read says so
        term_room.in.fed(static_cast<std::size_t>(got));
        hear_answers();
    }
    term_room.redo = false;  // the caller lays out with what came
    return term_room.due == 0;
}

void emit_raw(const char* p, std::size_t n) { append(p, n); }

// ---- signal holding ------------------------------------------------------------------------
namespace {
// What is held goes out before a held signal may end us; false when the output is lost, which
// the next write or the shell's close throws again: a destructor throws nothing.
bool flushed() {
    try {
        flush();
        return true;
    } catch (const failure&) {
        return false;
    }
}
}  // namespace

hold_signals::hold_signals(const char* remove) {
    if (term_room.hold_depth++ == 0) {
        sigset_t s = ending();
        ::sigprocmask(SIG_BLOCK, &s, nullptr);
        term_room.crash_remove = remove;
    }
}

hold_signals::~hold_signals() {
    if (--term_room.hold_depth == 0) {
        term_room.crash_remove = nullptr;
        // A failure on its way to the shell, or output lost just now: the signals stay held
        // until the failure is said and the program has ended, as it was before either.
        if (std::uncaught_exceptions() > 0 || !flushed()) return;
        sigset_t s = ending();
        ::sigprocmask(SIG_UNBLOCK, &s, nullptr);
    }
}

}  // namespace con
