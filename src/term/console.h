// Console: the text screen and keyboard the dialogue is written against.
//
// Texts given to these calls are CP866; the console converts them at its boundary. Output is
// buffered and goes out before any read that would wait, so a person always sees the prompt
// while a scripted session's output leaves in few writes. The terminal's own modes are kept
// and restored on every way out, signals and crashes included.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/failure.h"

namespace con {

// Typed lines are kept whole up to LINE_CAP bytes, tokens up to TOKEN_MAX: longer than any
// value a prompt takes. Neither is ever split or cut.
inline constexpr std::size_t LINE_CAP = 1 << 20;
inline constexpr std::size_t TOKEN_MAX = 64;

// A token as the dialogue gets it: its CP866 bytes, or, for a token longer than TOKEN_MAX or the
// first of a line longer than LINE_CAP, nothing kept and `too_long` set; its prompt refuses it.
struct typed {
    std::string_view text;
    bool too_long = false;
};

// ---- life ----------------------------------------------------------------------------------
// The first call of all, before the arguments are looked at: each of descriptors 0, 1 and 2 the
// program was started without is opened on /dev/null, so that no file opened later takes its
// number and receives the dialogue. A missing stdin stays unreadable ("cannot read standard
// input: Bad file descriptor" at the first read); a missing stderr loses its messages; a
// missing stdout is said at once ("cannot write standard output: Bad file descriptor"). False
// then, and when /dev/null cannot be opened: the program ends with status 1, nothing opened.
bool claim_standard();
void init();  // locale, terminal, signals; once, at start
void error_line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));  // one stderr line
// The program has begun to change its files: should the dialogue's output be lost from here on,
// its message ends "; changes made before it are kept".
void changing_files();

// ---- the way out ---------------------------------------------------------------------------
// Nothing here ends the program: a read that finds no more input where the dialogue needs it
// throws failure "end of input", one that fails "cannot read standard input: <reason>", and
// output that cannot be written "cannot write standard output: <reason>" (output_lost); the
// shell's run() says it with these two calls and gives the status.
// Says a failure once: its word on stdout, then "equipdb: <line>" on stderr. After a lost output
// only the line, written at once. Saying it may lose the output: that failure is thrown instead.
void say(const failure& f);
// The last step: what is held back goes out (a loss thrown), answers still due are read and
// dropped, and the terminal is put back as it was found. After a lost output, only the terminal.
void finish(bool output_lost);

// ---- output --------------------------------------------------------------------------------
void printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void put(const char* s);  // as it stands: no line break is added
void clrscr();            // clears the text screen (nothing when piped or while graphics show)
// A line of help on the last row, under the graphic screen that is up (nothing when piped);
// a notice printed since the last read stands there instead until a key answers it.
void hint(const char* cp866);
// For output made again and again from the same texts: convert them to the screen's encoding
// once (to_screen, NUL-ended, cut at cap - 1), then put them as they stand (put_screen).
std::size_t to_screen(const char* s, std::size_t n, char* into, std::size_t cap);
void put_screen(const char* p, std::size_t n);
void flush();

// ---- input ---------------------------------------------------------------------------------
// The next token; valid until the next read. Throws a failure at end of input.
typed token();
void drop_line();  // forget the rest of the current input line, all of it when it was too long
int getch();       // next key; throws a failure at end of input
int getkey();      // next key, or -1 at end of input
inline constexpr int END_OF_INPUT = -1;

// ---- for the presenter of the graphics screens ---------------------------------------------
// The presenter owns a screen of its own on the terminal; the console calls it back where the
// terminal changes hands, so the console needs to know nothing about what is shown.
struct screen_hooks {
    bool (*showing)();                     // the presenter's screen is up: no text screen to clear
    void (*render)();                      // before output goes out: append what changed
    void (*resume)();                      // after a stop, once the modes are set again: redraw
    void (*resized)();                     // after the window changed size: lay out anew
    void (*hint)(const char* cp866);       // a line of help under the screen now up
    const char* (*leave)(std::size_t& n);  // the bytes that leave its screen; async-signal-safe
    // A terminal's answer to a query (whole, as it came); true when the screen up should be
    // shown again, which `again` then does at the next wait for input.
    bool (*answer)(const char* p, std::size_t n);
    void (*again)();
};
void set_screen_hooks(const screen_hooks& h);
bool out_is_terminal();
// The window's size as the terminal driver keeps it: cells, and pixels where it knows them
// (0 where not). False when standard output is no terminal that says.
struct window {
    int ws_col, ws_row, ws_xpixel, ws_ypixel;
};
bool window_size(window& w);
// The dialogue's text printed since the last key or line was read (CP866): a notice that no
// key has answered yet.
std::string_view unread_notice();
// Waits for the window to change size (or for a stop to end), reading nothing: what is typed
// meanwhile stays typed ahead.
void wait_for_resize();
// Sends a batch of queries to the terminal, now, without waiting for the answers; end each
// batch with the primary device attributes (ESC [ c), which every terminal answers last. The
// answers are taken out of the input whenever they come, never keys nor part of a line, and
// handed to the presenter's answer hook. Nothing is sent (false) unless both stdin and stdout
// are terminals.
bool ask(const char* query, std::size_t n);
// Reads input for at most `ms` until every batch asked is answered (true); keys typed
// meanwhile stay typed ahead, in order.
bool await_answers(int ms);
// Appends bytes to the output as they stand (escape sequences, already converted text).
void emit_raw(const char* p, std::size_t n);

// ---- for what else waits on the program ---------------------------------------------------
// Called before the program waits for input and before it ends on its own, so that what it
// holds back (file writes kept in a block) is out by then.
void before_wait(void (*fn)());

// ---- state ---------------------------------------------------------------------------------
// For tests: read keys and tokens from `from` and write to `to`, as if piped.
void attach(int from, int to);

// Holds back every catchable signal that would end the program while it lives; they act when
// it ends. A crash meanwhile first calls `cleanup` (which must be async-signal-safe).
class hold_signals {
   public:
    explicit hold_signals(void (*cleanup)() = nullptr);
    ~hold_signals();
    hold_signals(const hold_signals&) = delete;
    hold_signals& operator=(const hold_signals&) = delete;
};

}  // namespace con
