#include "platform/input.h"

#include <cstring>

#include "platform/keys.h"
#include "platform/text.h"

namespace con {
namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

void input::reset() {
    qn_ = ln_ = lp_ = 0;
    second_ = -1;
    eof_ = false;
}

void input::feed(const unsigned char* bytes, std::size_t n) {
    if (n > room()) n = room();
    std::memcpy(q_ + qn_, bytes, n);
    qn_ += n;
}

// Moves the next whole line (up to and with its line break) from the queue to the current
// line. A line with no break is whole only at the end of input, or when it fills the queue.
bool input::take_line() {
    auto* nl = static_cast<unsigned char*>(std::memchr(q_, '\n', qn_));
    std::size_t n = nl ? static_cast<std::size_t>(nl - q_) + 1 : 0;
    if (!nl) {
        if (qn_ == 0 || (!eof_ && qn_ < sizeof q_)) return false;
        n = qn_;
    }
    bool was = text::utf8();
    text::set_utf8(utf8_);
    ln_ = text::from_locale(reinterpret_cast<const char*>(q_), n, line_, sizeof line_);
    text::set_utf8(was);
    lp_ = 0;
    std::memmove(q_, q_ + n, qn_ - n);
    qn_ -= n;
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
