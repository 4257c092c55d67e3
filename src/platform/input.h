// Input: the typed-ahead keyboard as a state machine, with no I/O of its own.
//
// Bytes are fed in as they arrive. A token read skips whitespace and takes a token from the
// current line, taking the next whole line when the current one has none left; a key read
// takes the next key that no line has taken. So tokens left on a line stay for later token
// reads while keys typed after that line go to the key reads. The console wraps this with the
// blocking reads; tests feed it bytes directly.
#pragma once

#include <cstddef>
#include <string_view>

namespace con {

class input {
   public:
    enum status { READY, NEED_MORE, END };

    void feed(const unsigned char* bytes, std::size_t n);
    void end() { eof_ = true; }  // nothing more will come
    bool ended() const { return eof_; }
    void set_utf8(bool on) { utf8_ = on; }
    void reset();

    // The next token (CP866 bytes), valid until the next call that takes a line.
    status token(std::string_view& out);
    // The next key code; `paused` says no byte came for a while (a lone ESC is then complete).
    status key(int& code, bool paused = false);
    void drop_line() { lp_ = ln_; }  // forget the rest of the current line

    std::size_t queued() const { return qn_; }
    const unsigned char* queue() const { return q_; }
    std::size_t room() const { return sizeof q_ - qn_; }

   private:
    bool take_line();
    bool has_token_on_line();  // skips blanks; a token is left on the current line
    void skip_lf_of_cr();

    unsigned char q_[16384];  // bytes fed but not yet taken by a line or a key
    std::size_t qn_ = 0;
    char line_[16384];  // the current line, already in CP866
    std::size_t ln_ = 0, lp_ = 0;
    int second_ = -1;        // the second code of a two-code key, still to be read
    bool after_cr_ = false;  // a line ended in CR: an LF right after it belongs to it
    bool eof_ = false;
    bool utf8_ = false;
};

}  // namespace con
