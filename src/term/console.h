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
// A text and its screen form (to_screen), made ready by whoever puts it. put_ready writes and
// notes it as put would, with nothing looked up, compared or converted. A lasting one lies where
// it is, unchanged, for the whole run (a constant prompt made ready once), and is noted by where
// it lies; any other is noted by a copy. Not lasting unless said: a copy is always right, and a
// ready text that starts zeroed costs a static table no initialised pages.
struct ready_text {
    const char* cp = nullptr;
    std::size_t n = 0;
    const char* screen = nullptr;
    std::size_t screen_n = 0;
    bool lasting = false;
};
void put_ready(const ready_text& t);
void clrscr();  // clears the text screen (nothing when piped or while graphics show)
// For output made again and again from the same texts: convert them to the screen's encoding
// once (to_screen, NUL-ended, cut at cap - 1), then put them as they stand (put_screen).
std::size_t to_screen(const char* s, std::size_t n, char* into, std::size_t cap);
void put_screen(const char* p, std::size_t n);
// Or made where they go: room for n bytes (at most SCREEN_ROOM_MOST) at the end of the output
// held, to write there, and put_made(k) puts the first k of them, as put_screen would. Nothing
// else may be put between the two.
inline constexpr std::size_t SCREEN_ROOM_MOST = 16 * 1024;
char* screen_room(std::size_t n);
void put_made(std::size_t k);
void flush();

// ---- input ---------------------------------------------------------------------------------
// The next token; valid until the next read. Throws a failure at end of input.
typed token();
void drop_line();  // forget the rest of the current input line, all of it when it was too long
int getch();       // next key; throws a failure at end of input
int getkey();      // next key, or -1 at end of input
inline constexpr int END_OF_INPUT = -1;

// ---- for the screen of the graphic pages (src/present) ------------------------------------
// The screen up on the terminal hands its leaving bytes here whenever they change, nullptr
// once it is down: every way out writes them (a signal's too, so they are data, NUL-ended and
// never freed), and the text screen is not cleared while one is up.
void screen_up(const char* leave);

// What the key reader of a screen that draws itself hands back: a key, the end of input, or a
// moment the screen must act in before reading goes on.
struct key_event {
    enum kind { KEY, END, WAITING, CHANGED } is;
    int code = 0;  // KEY: the key's code
    // CHANGED: what happened since the last wait. `again`: an answer changed what the screen up
    // can show; `resumed`: a stop ended, the modes are set again; `resized`: the window changed.
    bool again = false, resumed = false, resized = false;
};
// Reads the next key like getkey(), but hands back two moments: WAITING, once before it would
// wait with output held (the screen appends what was drawn since, then reads on), and CHANGED,
// at a wait after a stop, a resize or an answer that changed the screen (the screen lays out
// and draws anew, flushes, then reads on; no WAITING follows before that wait).
key_event next_key();
// How many stops and resizes the reads have seen that no CHANGED told of (a line read's, a
// dialogue's key's): a screen measures the window again when this has moved since it looked.
unsigned window_changes();
// Where a terminal's answer goes: it comes inside any read, a dialogue's line included, and only
// the screen knows what it says. Answers reach it one by one in the order they came, each
// before the read it came in goes on. The call says whether the screen up should be shown
// again, which a CHANGED event with `again` then asks for at the next wait.
void on_answer(bool (*fn)(const char* p, std::size_t n));
bool out_is_terminal();
// The window's size as the terminal driver keeps it: cells, and pixels where it knows them
// (0 where not). False when standard output is no terminal that says.
struct window {
    int ws_col, ws_row, ws_xpixel, ws_ypixel;
};
bool window_size(window& w);
// The dialogue's text printed since the last key or line was read (CP866): a notice that no
// key has answered yet, which the screen's hint line shows instead of its hint.
std::string_view unread_notice();
// Waits for the window to change size (or for a stop to end), reading nothing: what is typed
// meanwhile stays typed ahead.
void wait_for_resize();
// Sends a batch of queries to the terminal, now, without waiting for the answers; end each
// batch with the primary device attributes (ESC [ c), which every terminal answers last. The
// answers are taken out of the input whenever they come, never keys nor part of a line, and
// handed to on_answer's function. Nothing is sent (false) unless both stdin and stdout
// are terminals.
bool ask(const char* query, std::size_t n);
// Reads input for at most `ms` until every batch asked is answered (true); keys typed
// meanwhile stay typed ahead, in order.
bool await_answers(int ms);
// Appends bytes to the output as they stand (escape sequences, already converted text).
void emit_raw(const char* p, std::size_t n);

// ---- for what else waits on the program ---------------------------------------------------
// Called before the program waits for input and before it ends on its own, so that what it
// holds back (file writes kept in a block) is out by then: storage holds them, and only the
// console knows when it is about to wait.
void before_wait(void (*fn)());

// ---- state ---------------------------------------------------------------------------------
// For tests: read keys and tokens from `from` and write to `to`, as if piped.
void attach(int from, int to);

// Holds back every catchable signal that would end the program while it lives; they act when
// it ends. A crash meanwhile first removes the file named in `remove`: the caller's NUL-ended
// buffer, which must outlive the hold and may change while it lasts ("" names nothing). Data
// rather than a function, so the crash does one unlink and calls nothing up. Of nested holds,
// the outermost one's buffer counts.
class hold_signals {
   public:
    explicit hold_signals(const char* remove = nullptr);
    ~hold_signals();
    hold_signals(const hold_signals&) = delete;
    hold_signals& operator=(const hold_signals&) = delete;
};

}  // namespace con
