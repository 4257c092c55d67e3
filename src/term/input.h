// Input: the typed-ahead keyboard as a state machine, with no I/O of its own.
//
// Bytes are fed in as they arrive. A token read skips whitespace and takes a token from the
// current line, taking the next whole line when the current one has none left; a key read
// takes the next key that no line has taken. So tokens left on a line stay for later token
// reads while keys typed after that line go to the key reads. The console wraps this with the
// blocking reads; tests feed it bytes directly.
//
// A terminal's answers to the program's queries are neither keys nor part of a line: wherever
// they come in the bytes fed, they are taken out whole and kept, in the order they were taken,
// for whoever feeds and reads (the console) to take after each call: next_answer(). The machine
// calls nothing back, so what an answer means is worked out outside it, between its calls.
//
// Memory is bounded and nothing is split: a line is kept whole up to LINE_CAP bytes, a token up
// to TOKEN_MAX; a longer token, or the first token of a longer line, comes back as too long and
// is not kept, and dropping the line then drops all of it, through its line break.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "term/console.h"

namespace con {

// The blanks between tokens, as a table: the token reads look at every byte of every line.
inline constexpr std::array<bool, 256> BLANKS = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : {' ', '\t', '\n', '\r', '\v', '\f'}) t[c] = true;
    return t;
}();
inline bool blank(char c) { return BLANKS[static_cast<unsigned char>(c)]; }

class input {
   public:
    enum status { READY, NEED_MORE, END };

    void feed(const unsigned char* bytes, std::size_t n);  // takes at most room() bytes
    // Where the next bytes read may go, straight into the queue, so a read's bytes are not
    // copied once more: room for `want` of them there, or as many as are left (want is cut).
    // fed(n) then takes the n bytes read there, as feed() takes its bytes.
    unsigned char* fill_at(std::size_t& want);
    void fed(std::size_t n);
    void end();  // nothing more will come: an answer still open is whole
    bool ended() const { return eof_; }
    void set_utf8(bool on) { utf8_ = on; }
    void reset();

    // The next token, valid until the next call that takes a line. One on the current line
    // that stands as it came is taken here, where the call is; any other (on a line still to
    // take, too long, or to convert) by next_token.
    status token(typed& out) {
        std::size_t b = lp_;
        while (b < ln_ && blank(line_[b])) ++b;
        std::size_t e = b;
        unsigned char seen = 0;  // every byte of the token or'ed: below 0x80, it is all ASCII
        while (e < ln_ && !blank(line_[e])) seen |= static_cast<unsigned char>(line_[e++]);
        if (e == b || e - b > TOKEN_MAX || (seen >= 0x80 && utf8_)) return next_token(out);
        lp_ = e;
        out = {std::string_view(line_ + b, e - b), false};
        return READY;
    }
    // The next key code; `paused` says no byte came for a while (a lone ESC is then complete).
    status key(int& code, bool paused = false);
    // Forgets the rest of the current line; a line too long to keep goes through its break.
    void drop_line();

    std::size_t queued() const { return qn_ - qh_; }
    const unsigned char* queue() const { return q_ + qh_; }
    std::size_t room() const { return sizeof q_ - queued(); }

    // The answers taken out of the input, oldest first: feed(), end(), token() and key() may
    // each take some. Each call hands out and forgets the oldest kept (false when none is);
    // its bytes stay valid until the next call that feeds, ends or reads. A caller that takes
    // them all after every call sees them in the order they came, and before the key or token
    // the call gave is used.
    bool next_answer(const unsigned char*& p, std::size_t& n);
    bool answers_kept() const { return ah_ != an_; }
    // Answers are kept up to ANSWERS_HELD bytes, each with two bytes of its length: room for
    // all the answers a read of 64 KiB can bring, and for 31 of the longest (4096 bytes). Past
    // that, which only a caller that does not take them or a script made of answers comes to,
    // the oldest whole answer is dropped for the new one and counted here.
    static constexpr std::size_t ANSWERS_HELD = 128 * 1024;
    std::size_t answers_dropped() const { return dropped_; }

   private:
    enum taken { NO_LINE, A_LINE, TOO_LONG };
    status next_token(typed& out);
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
    void keep_answer(const unsigned char* p, std::size_t n);

    // The small state first and the buffers last: what is set as the program starts shares a
    // page, and a buffer's pages are touched only as it fills.
    std::size_t qh_ = 0, qn_ = 0;  // the bytes waiting are q_[qh_ .. qn_)
    std::size_t clear_ = 0;        // of those, the first clear_ hold no line break (looked at)
    std::size_t scan_ = 0;         // q_[qh_ .. scan_) holds no answer to take (looked through)
    // Where the last keys before scan_ begin, oldest first. A key is decided on its own bytes
    // and at most the three after them (a UTF-8 lead byte that a later byte shows cut short),
    // so only these few can have been decided by an answer that follows them.
    static constexpr std::size_t LOOKBACK = 4;
    std::size_t back_[LOOKBACK] = {};
    std::size_t nback_ = 0;
    std::size_t ah_ = 0, an_ = 0;  // the answers kept are ans_[ah_ .. an_)
    std::size_t dropped_ = 0;      // answers dropped for want of room, since the last reset
    std::size_t ln_ = 0, lp_ = 0;  // line_'s length, and where its next token is looked for
    bool long_line_ = false;       // a line too long to keep is being dropped
    int second_ = -1;              // the second code of a two-code key, still to be read
    bool after_cr_ = false;        // a line ended in CR: an LF right after it belongs to it
    bool eof_ = false;
    bool utf8_ = false;
    char tok_[TOKEN_MAX + 1];  // the last token converted from UTF-8, in CP866
    // Bytes fed but not yet taken by a line or a key: room for a whole line and one more read.
    unsigned char q_[LINE_CAP + 4096];
    // The answers taken and not yet handed out, each its length in two bytes (low first) and
    // then its bytes.
    unsigned char ans_[ANSWERS_HELD];
    char line_[LINE_CAP];  // the current line, as it came (the locale's encoding)
};

}  // namespace con
