// The input machine: typed-ahead bytes into lines, tokens and keys.
#include "platform/input.h"

#include <cstring>

#include "platform/keys.h"
#include "platform/text.h"

namespace con {
namespace {

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

void input::reset() {
    qn_ = ln_ = lp_ = 0;
    second_ = -1;
    after_cr_ = false;
    eof_ = false;
}

void input::feed(const unsigned char* bytes, std::size_t n) {
    if (n > room()) n = room();
    std::memcpy(q_ + qn_, bytes, n);
    qn_ += n;
}

// The LF of a CR LF that came in two pieces.
void input::skip_lf_of_cr() {
    if (!after_cr_ || qn_ == 0) return;
    after_cr_ = false;
    if (q_[0] != '\n') return;
    std::memmove(q_, q_ + 1, qn_ - 1);
    --qn_;
}

// Moves the next whole line (up to and with its line break) from the queue to the current
// line. CR, LF and CR LF each end a line: a terminal may hand over a line typed ahead in key
// mode with its CR untranslated. A line with no break is whole only at the end of input, or
// when it fills the queue.
bool input::take_line() {
    skip_lf_of_cr();
    std::size_t n = 0;
    while (n < qn_ && q_[n] != '\n' && q_[n] != '\r') ++n;
    bool broken = n < qn_;
    if (!broken && (qn_ == 0 || (!eof_ && qn_ < sizeof q_))) return false;
    std::size_t used = n;
    if (broken) {
        ++used;
        if (q_[n] == '\r') {
            if (used < qn_)
                used += q_[used] == '\n';
            else
                after_cr_ = true;
        }
    }
    ln_ = text::from_locale(reinterpret_cast<const char*>(q_), n, line_, sizeof line_, utf8_);
    lp_ = 0;
    std::memmove(q_, q_ + used, qn_ - used);
    qn_ -= used;
    return true;
}

bool input::has_token_on_line() {
    while (lp_ < ln_ && blank(line_[lp_])) ++lp_;
    return lp_ < ln_;
}

input::status input::token(std::string_view& out) {
    while (!has_token_on_line()) {
        if (!take_line()) return eof_ && qn_ == 0 ? END : NEED_MORE;
    }
    std::size_t b = lp_;
    while (lp_ < ln_ && !blank(line_[lp_])) ++lp_;
    out = std::string_view(line_ + b, lp_ - b);
    return READY;
}

input::status input::key(int& code, bool paused) {
    skip_lf_of_cr();
    if (second_ >= 0) {
        code = second_;
        second_ = -1;
        return READY;
    }
    keys::decoded d = keys::decode(q_, qn_, eof_ || paused, utf8_);
    if (d.used == 0) return eof_ && qn_ == 0 ? END : NEED_MORE;
    std::memmove(q_, q_ + d.used, qn_ - d.used);
    qn_ -= d.used;
    code = d.code[0];
    if (d.n == 2) second_ = d.code[1];
    return READY;
}

}  // namespace con
