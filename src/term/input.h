// Input: the typed-ahead keyboard as a state machine, with no I/O of its own.
//
// Bytes are fed in as they arrive. A token read skips whitespace and takes a token from the
// current line, taking the next whole line when the current one has none left; a key read
// takes the next key that no line has taken. So tokens left on a line stay for later token
// reads while keys typed after that line go to the key reads. The console wraps this with the
// blocking reads; tests feed it bytes directly.
//
// A terminal's answers to the program's queries are neither keys nor part of a line: wherever
// they come in the bytes fed, they are taken out whole and handed to the answer hook.
//
// Memory is bounded and nothing is split: a line is kept whole up to LINE_CAP bytes, a token up
// to TOKEN_MAX; a longer token, or the first token of a longer line, comes back as too long and
// is not kept, and dropping the line then drops all of it, through its line break.
#pragma once

#include <cstddef>
#include <string_view>

#include "term/console.h"

namespace con {

class input {
   public:
    enum status { READY, NEED_MORE, END };

    void feed(const unsigned char* bytes, std::size_t n);  // takes at most room() bytes
    // Where the answers go, as they come; none by default (they are dropped).
    void on_answer(void (*fn)(const unsigned char* p, std::size_t n)) { answer_ = fn; }
    void end();  // nothing more will come: an answer still open is whole
    bool ended() const { return eof_; }
    void set_utf8(bool on) { utf8_ = on; }
    void reset();

    // The next token, valid until the next call that takes a line.
    status token(typed& out);
    // The next key code; `paused` says no byte came for a while (a lone ESC is then complete).
    status key(int& code, bool paused = false);
    // Forgets the rest of the current line; a line too long to keep goes through its break.
    void drop_line();

    std::size_t queued() const { return qn_ - qh_; }
    const unsigned char* queue() const { return q_ + qh_; }
    std::size_t room() const { return sizeof q_ - queued(); }

   private:
    enum taken { NO_LINE, A_LINE, TOO_LONG };
    taken take_line();
    bool skip_long_line();     // drops what has come of a line too long to keep
    bool has_token_on_line();  // skips blanks; a token is left on the current line
    void skip_lf_of_cr();
    void consume(std::size_t n);
    // Out of the bytes fed that have not been looked through yet; `line_next`: a line is read
    // next, so no answer stays for the keys before it up to that line's break.
    void take_answers(bool line_next = false);
    bool no_break_before_scan();           // no line break in the bytes looked through
    bool decided_by_what_follows() const;  // a key before scan_ was decided by what follows it
    void remember_key(std::size_t at);
    void forget_keys_before(std::size_t at);
    void drop_answers_in_front();  // whole answers now at the head of the bytes waiting

    // Bytes fed but not yet taken by a line or a key: room for a whole line and one more read.
    unsigned char q_[LINE_CAP + 4096];
    std::size_t qh_ = 0, qn_ = 0;  // the bytes waiting are q_[qh_ .. qn_)
    std::size_t clear_ = 0;        // of those, the first clear_ hold no line break (looked at)
    std::size_t scan_ = 0;         // q_[qh_ .. scan_) holds no answer to take (looked through)
    // Where the last keys before scan_ begin, oldest first. A key is decided on its own bytes
    // and at most the three after them (a UTF-8 lead byte that a later byte shows cut short),
    // so only these few can have been decided by an answer that follows them.
    static constexpr std::size_t LOOKBACK = 4;
    std::size_t back_[LOOKBACK] = {};
    std::size_t nback_ = 0;
    void (*answer_)(const unsigned char*, std::size_t) = nullptr;
    char line_[LINE_CAP];  // the current line, as it came (the locale's encoding)
    std::size_t ln_ = 0, lp_ = 0;
    char tok_[TOKEN_MAX + 1];  // the token last taken, in CP866
    bool long_line_ = false;   // a line too long to keep is being dropped
    int second_ = -1;          // the second code of a two-code key, still to be read
    bool after_cr_ = false;    // a line ended in CR: an LF right after it belongs to it
    bool eof_ = false;
    bool utf8_ = false;
};

}  // namespace con
