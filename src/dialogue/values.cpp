// The rule for reading typed values, used by every prompt.
#include "dialogue/values.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "dialogue/room.h"
#include "term/console.h"
#include "text/cp866.h"

namespace val {
namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// Skips a run of digits from i; returns how many there were.
std::size_t digits(std::string_view t, std::size_t& i) {
    std::size_t b = i;
    while (i < t.size() && digit(t[i])) ++i;
    return i - b;
}

bool sign(std::string_view t, std::size_t& i) {
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        ++i;
        return true;
    }
    return false;
}

bool is_decimal(std::string_view t) {
    std::size_t i = 0;
    sign(t, i);
    std::size_t whole = digits(t, i), frac = 0;
    if (i < t.size() && t[i] == '.') {
        ++i;
        frac = digits(t, i);
    }
    if (whole == 0 && frac == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        sign(t, i);
        if (digits(t, i) == 0) return false;
    }
    return i == t.size();
}

// Powers of ten that are exact floats: 5^10 < 2^24.
constexpr float EXACT_TEN[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
constexpr std::uint32_t EXACT_MOST = 1u << 24;  // every whole number up to it is a float

// The token as almost every answer is typed: [+-]? digits with a point somewhere among them or
// none, no exponent, the digits making a whole number m <= 2^24 with at most ten after the
// point. m and 10^decimals are then both exact floats, and their quotient, one division,
// is the nearest float to the decimal, as from_chars would give it. False for anything else,
// which takes the general way.
bool plain_decimal(std::string_view t, float& out) {
    const char* p = t.data();
    const char* const end = p + t.size();
    const bool neg = p != end && *p == '-';
    if (p != end && (*p == '+' || *p == '-')) ++p;
    const char* const first = p;
    const char* point = nullptr;
    std::uint32_t m = 0;  // at most 2^24 before each step: m * 10 + 9 stays inside 32 bits
    for (; p != end; ++p) {
        const unsigned d = static_cast<unsigned char>(*p) - unsigned{'0'};
        if (d < 10) {
            m = m * 10 + d;
            if (m > EXACT_MOST) return false;
        } else if (*p != '.' || point) {
            return false;
        } else {
            point = p;
        }
    }
    const auto decimals = static_cast<std::size_t>(point ? end - point - 1 : 0);
    if (end - first == (point ? 1 : 0) || decimals >= std::size(EXACT_TEN)) return false;
    float f = static_cast<float>(m);
    if (decimals > 0) f /= EXACT_TEN[decimals];
    out = neg ? -f : f;
    return true;
}

}  // namespace

namespace {

// Any other decimal: from_chars rounds as strtof does, to the nearest float, in a fraction of
// its time; it takes no '+', and what it calls out of range (too large, or too small for a
// float) goes to strtof, whose answer stands there. Kept out of the plain way's frame.
[[gnu::noinline]] verdict general_float(std::string_view tok, float& out) {
    if (!is_decimal(tok)) return NOT_NUMBER;
    const char* first = tok.data() + (tok[0] == '+');
    float f = 0;
    auto [end, ec] = std::from_chars(first, tok.data() + tok.size(), f);
    if (ec != std::errc() || end != tok.data() + tok.size()) {
        char buf[con::TOKEN_MAX + 1];  // strtof needs the token NUL-ended
        std::memcpy(buf, tok.data(), tok.size());
        buf[tok.size()] = '\0';
        f = std::strtof(buf, nullptr);
    }
    if (std::isinf(f)) return NOT_NUMBER;  // too large for a float
    out = f;
    return OK;
}

}  // namespace

verdict parse_float(std::string_view tok, float& out) {
    // A longer token is no number a float can hold anyway.
    if (tok.size() > con::TOKEN_MAX) return NOT_NUMBER;
    return plain_decimal(tok, out) ? OK : general_float(tok, out);
}

verdict parse_int(std::string_view tok, std::int16_t& out) {
    std::size_t i = 0;
    bool neg = sign(tok, i) && tok[0] == '-';
    if (i == tok.size()) return NOT_NUMBER;
    long v = 0;
    for (; i < tok.size(); ++i) {
        if (!digit(tok[i])) return NOT_NUMBER;
        v = v * 10 + (tok[i] - '0');
        if (v > 32768) return NOT_NUMBER;
    }
    if (neg) v = -v;
    if (v > 32767) return NOT_NUMBER;
    out = static_cast<std::int16_t>(v);
    return OK;
}

verdict check_text(std::string_view tok, int limit) {
    for (unsigned char c : tok)
        if (c < 0x20 || c == 0x7F) return BAD_CHAR;
    return tok.size() > static_cast<std::size_t>(limit) ? TOO_LONG : OK;
}

namespace {

// A refusal's message with its number, in a buffer of its own: the prompt it follows is printed
// again after it, and must never share its buffer.
const char* with_number(const char* format, int n) {
    std::snprintf(dialogue_room.refusal, sizeof dialogue_room.refusal, format, n);
    return dialogue_room.refusal;
}

}  // namespace

const char* too_many(int most) { return with_number("\nне бiльше %d структур "_866, most); }

void refuse(const char* message) {
    con::put(message);
    con::drop_line();
}

void refuse(verdict v, int limit) {
    switch (v) {
        case OK:
            return;
        case NOT_NUMBER:
            refuse("\nпотрiбно ввести число "_866);
            return;
        case TOO_LONG:
            refuse(with_number("\nзадовгий текст, не бiльше %d символiв "_866, limit));
            return;
        case BAD_CHAR:
            refuse("\nсимвол не пiдтримується "_866);
            return;
    }
}

namespace {

void put_prompt(const char* prompt) { con::put(prompt); }
void put_prompt(const con::ready_text& prompt) { con::put_ready(prompt); }

template <class Prompt>
float asked_float(const Prompt& prompt) {
    for (;;) {
        put_prompt(prompt);
        float f = 0;
        con::typed t = con::token();
        verdict v = t.too_long ? NOT_NUMBER : parse_float(t.text, f);
        if (v == OK) return f;
        refuse(v);
    }
}

template <class Prompt>
void asked_text(const Prompt& prompt, char* field, int limit) {
    for (;;) {
        put_prompt(prompt);
        con::typed t = con::token();
        verdict v = t.too_long ? TOO_LONG : check_text(t.text, limit);
        if (v == OK) {
            // The token and its NUL; the bytes after it stay as the buffer held them.
            std::memcpy(field, t.text.data(), t.text.size());
            field[t.text.size()] = '\0';
            return;
        }
        refuse(v, limit);
    }
}

}  // namespace

float ask_float(const char* prompt) { return asked_float(prompt); }
float ask_float(const con::ready_text& prompt) { return asked_float(prompt); }

std::int16_t ask_int(const char* prompt) {
    for (;;) {
        con::put(prompt);
        std::int16_t q = 0;
        con::typed t = con::token();
        verdict v = t.too_long ? NOT_NUMBER : parse_int(t.text, q);
        if (v == OK) return q;
        refuse(v);
    }
}

void ask_text(const char* prompt, char* field, int limit) { asked_text(prompt, field, limit); }
void ask_text(const con::ready_text& prompt, char* field, int limit) {
    asked_text(prompt, field, limit);
}

}  // namespace val
