// Reading typed values: the one rule every prompt of the dialogue reads by.
//
// A token that breaks its grammar is refused with a message, the rest of that input line is
// dropped and the prompt is printed again.
#pragma once

#include <cstdint>
#include <string_view>

#include "term/console.h"

namespace val {

enum verdict { OK, NOT_NUMBER, TOO_LONG, BAD_CHAR };

// [+-]? (digits ["." digits?] | "." digits) ([eE] [+-]? digits)?, rounded to the nearest
// float; only overflow is refused ("1e-50" is 0).
verdict parse_float(std::string_view tok, float& out);
// [+-]? digits, within -32768 .. 32767.
verdict parse_int(std::string_view tok, std::int16_t& out);
// At most `limit` characters, none a control character nor one CP866 lacks.
verdict check_text(std::string_view tok, int limit);

// The message that refuses a count above `most`: "\nне бiльше <most> структур ".
const char* too_many(int most);

// Prints the message of a refusal and drops the rest of the input line.
void refuse(verdict v, int limit = 0);
void refuse(const char* message);

// Asking: print the prompt (already formatted, CP866), read, refuse and ask again. A prompt
// asked again and again may come made ready for the screen (con::ready_text).
float ask_float(const char* prompt);
float ask_float(const con::ready_text& prompt);
std::int16_t ask_int(const char* prompt);
void ask_text(const char* prompt, char* field, int limit);
void ask_text(const con::ready_text& prompt, char* field, int limit);

// An integer that must also pass `check`, which returns null when the number is fine or the
// message of its refusal.
template <class Check>
std::int16_t ask_int(const char* prompt, Check check) {
    for (;;) {
        std::int16_t q = ask_int(prompt);
        const char* why = check(q);
        if (!why) return q;
        refuse(why);
    }
}

// A text that must also pass `check` (given the stored field), as above.
template <class Check>
void ask_text(const char* prompt, char* field, int limit, Check check) {
    for (;;) {
        ask_text(prompt, field, limit);
        const char* why = check(field);
        if (!why) return;
        refuse(why);
    }
}

}  // namespace val
