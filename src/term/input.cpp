// The input machine: typed-ahead bytes into lines, tokens and keys.
#include "term/input.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "term/keys.h"
#include "text/text.h"

namespace con {
namespace {

bool line_break(unsigned char c) { return c == '\n' || c == '\r'; }

// How many of the n bytes at p come before the first line break; n when there is none. An LF
// ends almost every line, so it is looked for first, and a CR only before it.
std::size_t before_break(const unsigned char* p, std::size_t n) {
    const void* lf = std::memchr(p, '\n', n);
    std::size_t k = lf ? static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - p) : n;
    const void* cr = std::memchr(p, '\r', k);
    return cr ? static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - p) : k;
}
// A byte that is a key by itself, whatever comes after it: no ESC, and no lead byte of a
// character that more bytes make.
bool plain_key(unsigned char c, bool utf8) { return c != 0x1B && (c < 0x80 || !utf8); }

// Where the run of plain keys that starts at p[0] ends, within n bytes. Eight bytes are looked
// at as one word while none of them can end it: a script's input is nearly all such keys.
std::size_t plain_run(const unsigned char* p, std::size_t n, bool utf8) {
    constexpr std::uint64_t ONES = 0x0101010101010101, HIGHS = 0x8080808080808080;
    const std::uint64_t high = utf8 ? HIGHS : 0;  // a byte from 0x80 leads or continues
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        const std::uint64_t x = w ^ (ONES * 0x1B);  // a zero byte where an ESC is
        if ((((x - ONES) & ~x & HIGHS) | (w & high)) != 0) break;
    }
    while (i < n && plain_key(p[i], utf8)) ++i;
    return i;
}

}  // namespace

void input::reset() {
    qh_ = qn_ = ln_ = lp_ = clear_ = scan_ = nback_ = 0;
    ah_ = an_ = dropped_ = 0;
    long_line_ = false;
    second_ = -1;
    after_cr_ = false;
    eof_ = false;
}

unsigned char* input::fill_at(std::size_t& want) {
    if (qh_ > 0 && qn_ + want > sizeof q_) {  // make room at the end
        std::memmove(q_, q_ + qh_, queued());
        qn_ -= qh_;
        scan_ = scan_ > qh_ ? scan_ - qh_ : 0;
        forget_keys_before(qh_);
        for (std::size_t i = 0; i < nback_; ++i) back_[i] -= qh_;
        qh_ = 0;
    }
    if (want > room()) want = room();
    return q_ + qn_;
}

void input::fed(std::size_t n) {
    qn_ += n;
    take_answers();
}

void input::feed(const unsigned char* bytes, std::size_t n) {
    unsigned char* to = fill_at(n);
    std::memcpy(to, bytes, n);
    fed(n);
}

void input::end() {
    eof_ = true;
    take_answers();
}

// Every whole answer from where the last look stopped, which is where a key begins; one whose
// end has not come yet stops the look until more bytes do. What remains closes up over what
// was taken, except where the answer decided a key before it (an Esc, an unfinished sequence,
// a UTF-8 lead byte that the answer's ESC cut short): closing up there could make a different
// key of its two ends, so the answer stays, and the look stops there until those keys are read
// (the look after each key read then takes it) or the line they are on is (a line's text holds
// no keys). Past that line's break the bytes are keys again, and an answer there stays as among
// any keys: closing up over it would join a key it cut short to the bytes after it only when
// the answer came whole before the line was read.
void input::take_answers(bool line_next) {
    if (scan_ < qh_) scan_ = qh_;
    forget_keys_before(qh_);
    while (scan_ < qn_) {
        // Nearly every byte is a plain key of its own, decided alone: no answer begins there and
        // none is decided by what follows it. A run of them is looked through in one go, with
        // only its last few remembered, as one at a time would leave them.
        std::size_t run = scan_ + plain_run(q_ + scan_, qn_ - scan_, utf8_);
        if (run > scan_) {
            if (run - scan_ >= LOOKBACK) nback_ = 0;
            for (std::size_t k = run - scan_ >= LOOKBACK ? run - LOOKBACK : scan_; k < run; ++k)
                remember_key(k);
            scan_ = run;
            continue;
        }
        keys::decoded d = keys::decode(q_ + scan_, qn_ - scan_, eof_, utf8_);
        if (d.used == 0) return;
        if (d.n == 0) {
            // Looked at again once those keys are read. A line read next holds every answer
            // before its break, a break that a key may hold (ESC [ [ and a byte); answers hold
            // none, so none was taken out of the bytes looked for it.
            if (decided_by_what_follows() && !(line_next && no_break_before_scan())) return;
            keep_answer(q_ + scan_, d.used);
            std::memmove(q_ + scan_, q_ + scan_ + d.used, qn_ - scan_ - d.used);
            qn_ -= d.used;
            clear_ = std::min(clear_, scan_ - qh_);
            if (qh_ == qn_) qh_ = qn_ = scan_ = nback_ = 0;
            continue;
        }
        remember_key(scan_);
        scan_ += d.used;
    }
}

// Looks on for the break where the last look stopped: a line that comes in many reads is looked
// through once.
bool input::no_break_before_scan() {
    std::size_t n = clear_;
    while (qh_ + n < scan_ && !line_break(q_[qh_ + n])) ++n;
    clear_ = n;
    return qh_ + n >= scan_;
}

// A key stands on its own bytes when, with nothing after them, it is decided the same: more
// bytes never change a decision taken on fewer, so it stays whatever comes after it.
bool input::decided_by_what_follows() const {
    for (std::size_t i = 0; i < nback_; ++i) {
        std::size_t k = back_[i], end = i + 1 < nback_ ? back_[i + 1] : scan_;
        if (keys::decode(q_ + k, scan_ - k, false, utf8_).used != end - k) return true;
    }
    return false;
}

void input::remember_key(std::size_t at) {
    if (nback_ == LOOKBACK) {
        std::memmove(back_, back_ + 1, (LOOKBACK - 1) * sizeof back_[0]);
        --nback_;
    }
    back_[nback_++] = at;
}

void input::forget_keys_before(std::size_t at) {
    std::size_t i = 0;
    while (i < nback_ && back_[i] < at) ++i;
    std::memmove(back_, back_ + i, (nback_ - i) * sizeof back_[0]);
    nback_ -= i;
}

// The answers that lead the bytes waiting. A line dropped for its length goes through its break
// with no look of its own: an answer kept for a key in it is then the look's stop, and one
// after the break that no look has reached yet must go before its LF is looked for.
void input::drop_answers_in_front() {
    while (queued() > 0) {
        keys::decoded d = keys::decode(queue(), queued(), eof_, utf8_);
        if (d.used == 0 || d.n != 0) return;
        keep_answer(queue(), d.used);
        consume(d.used);
    }
}

// An answer is no longer than a string's 4096 bytes, and so always finds room once the oldest
// have gone.
void input::keep_answer(const unsigned char* p, std::size_t n) {
    std::size_t need = n + 2;
    if (need > ANSWERS_HELD) {
        ++dropped_;
        return;
    }
    while (an_ - ah_ + need > ANSWERS_HELD) {
        ah_ += 2 + (ans_[ah_] | static_cast<std::size_t>(ans_[ah_ + 1]) << 8);
        ++dropped_;
    }
    if (an_ + need > ANSWERS_HELD) {  // close up at the front
        std::memmove(ans_, ans_ + ah_, an_ - ah_);
        an_ -= ah_;
        ah_ = 0;
    }
    ans_[an_] = static_cast<unsigned char>(n & 0xFF);
    ans_[an_ + 1] = static_cast<unsigned char>(n >> 8);
    std::memcpy(ans_ + an_ + 2, p, n);
    an_ += need;
}

bool input::next_answer(const unsigned char*& p, std::size_t& n) {
    if (ah_ == an_) return false;
    n = ans_[ah_] | static_cast<std::size_t>(ans_[ah_ + 1]) << 8;
    p = ans_ + ah_ + 2;
    ah_ += 2 + n;
    if (ah_ == an_) ah_ = an_ = 0;  // the next answer kept goes to the front; p stays as it is
    return true;
}

void input::consume(std::size_t n) {
    qh_ += n;
    clear_ = clear_ > n ? clear_ - n : 0;
    if (qh_ == qn_) qh_ = qn_ = scan_ = nback_ = 0;
}

// The LF of a CR LF that came in two pieces.
// An answer that comes between the two is no part of either: the LF after it still belongs.
void input::skip_lf_of_cr() {
    if (!after_cr_) return;
    drop_answers_in_front();
    if (queued() == 0) return;
    if (keys::answer(queue(), queued(), eof_).is == keys::answer_at::MORE) return;  // still coming
    after_cr_ = false;
    if (q_[qh_] == '\n') consume(1);
}

// Drops the bytes of a line too long to keep, through its break; true once it is all gone.
bool input::skip_long_line() {
    std::size_t n = 0;
    while (n < queued() && !line_break(q_[qh_ + n])) ++n;
    if (n == queued()) {
        consume(n);
        if (eof_) long_line_ = false;  // the input ended the line
        return !long_line_;
    }
    after_cr_ = q_[qh_ + n] == '\r';
    consume(n + 1);
    skip_lf_of_cr();
    long_line_ = false;
    return true;
}

// Moves the next whole line (up to and with its line break) from the queue to the current
// line. CR, LF and CR LF each end a line: a terminal may hand over a line typed ahead in key
// mode with its CR untranslated. A line with no break is whole only at the end of input. One
// that outgrows LINE_CAP before its break is too long: it is dropped as it comes, and its
// first token read says so.
input::taken input::take_line() {
    skip_lf_of_cr();
    if (long_line_ && !skip_long_line()) return NO_LINE;
    take_answers(true);  // what is read now is a line's text, not keys: no answer stays there
    // A line that comes in many reads is looked through once: the search goes on where the
    // last one stopped.
    // (The look for answers may have gone past LINE_CAP already: the line is too long then.)
    std::size_t n = clear_, most = std::min(queued(), LINE_CAP + 1);
    if (n < most) n += before_break(q_ + qh_ + n, most - n);
    clear_ = n;
    if (n > LINE_CAP) {
        long_line_ = true;
        ln_ = lp_ = 0;
        skip_long_line();
        return TOO_LONG;
    }
    bool broken = n < queued();
    if (!broken && (queued() == 0 || !eof_)) return NO_LINE;
    std::memcpy(line_, q_ + qh_, n);
    ln_ = n;
    lp_ = 0;
    std::size_t used = n;
    if (broken) {
        after_cr_ = q_[qh_ + n] == '\r';
        ++used;
    }
    consume(used);
    skip_lf_of_cr();
    return A_LINE;
}

bool input::has_token_on_line() {
    std::size_t p = lp_;
    while (p < ln_ && blank(line_[p])) ++p;
    lp_ = p;
    return p < ln_;
}

input::status input::next_token(typed& out) {
    while (!has_token_on_line()) {
        taken t = take_line();
        if (t == NO_LINE) return eof_ && queued() == 0 ? END : NEED_MORE;
        if (t == TOO_LONG) {  // refused whole, by the prompt reading it
            out = {{}, true};
            return READY;
        }
    }
    const std::size_t b = lp_, end = ln_;
    std::size_t e = b;
    unsigned char seen = 0;  // every byte of the token or'ed: below 0x80, it is all ASCII
    while (e < end && !blank(line_[e])) seen |= static_cast<unsigned char>(line_[e++]);
    lp_ = e;
    if (lp_ - b > TOKEN_MAX) {
        out = {{}, true};
        return READY;
    }
    // ASCII is the same bytes in CP866 as in UTF-8, and CP866 input is taken as it stands: the
    // token is then the line's own bytes.
    if (seen < 0x80 || !utf8_) {
        out = {std::string_view(line_ + b, lp_ - b), false};
        return READY;
    }
    std::size_t n = text::from_locale(line_ + b, lp_ - b, tok_, sizeof tok_, utf8_);
    out = {std::string_view(tok_, n), false};
    return READY;
}

void input::drop_line() { lp_ = ln_; }

input::status input::key(int& code, bool paused) {
    skip_lf_of_cr();
    if (second_ >= 0) {
        code = second_;
        second_ = -1;
        return READY;
    }
    // Keys come after the line that is being dropped, never from it.
    if (long_line_ && !skip_long_line()) return eof_ ? END : NEED_MORE;
    keys::decoded d{};
    do {  // a terminal's answer cut short by a pause is taken whole and gives no key
        d = keys::decode(queue(), queued(), eof_ || paused, utf8_);
        if (d.used == 0) return eof_ && queued() == 0 ? END : NEED_MORE;
        if (d.n == 0) keep_answer(queue(), d.used);
        consume(d.used);
    } while (d.n == 0);
    take_answers();
    code = d.code[0];
    if (d.n == 2) second_ = d.code[1];
    return READY;
}

}  // namespace con
