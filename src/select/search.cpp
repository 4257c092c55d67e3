// Selection by criteria: a pattern for each text field, an open range for each number.
#include <cstring>
#include <string_view>

#include "dialogue/fields.h"
#include "dialogue/said.h"
#include "select/select.h"
#include "storage/storage.h"
#include "term/console.h"
#include "text/cp866.h"

namespace {

constexpr char OFF = '0';  // a pattern that begins with the digit 0 takes its field out

void help() {
    con::put("\nвведiть критерii по яким потрiбно робити вибiрку"_866);
    con::put("\nякщо дане число введiть межi даного число"_866);
    con::put("\nякщо дане рядок використайте знаки '*' '?'"_866);
    con::put("\nякщо вибiрку по даному полю непотрiбно робити введiть нулi"_866);
}

// The patterns and the lower bounds go into st1, the upper bounds into st2. A bad bound
// brings back its own ">" or "<", so every range ends up off or complete.
void ask(sp& st1, sp& st2) {
    for (int row = 0; row < NFIELDS; ++row) {
        if (is_text(row)) {
            read_field(entry_prompt(row), row, st1);
            continue;
        }
        con::put(entry_prompt(row));
        read_field(">", row, st1);
        // Exactly zero, so -0 switches off too while 0.001 or 1e-30 switch on.
        if (*number_of(st1, row) != 0.0f) read_field("<", row, st2);
    }
}

bool off(sp& st1, int row) {
    return is_text(row) ? text_of(st1, row)[0] == OFF : *number_of(st1, row) == 0.0f;
}

// A stored text may fill its field without a NUL; por gets a NUL-ended copy, so it never
// reads past the field.
bool matches(sp& st1, int row) {
    char text[POST_WIDTH + 1];
    std::string_view t = field_text(text_of(st, row), text_limit(row) + 1);
    std::memcpy(text, t.data(), t.size());
    text[t.size()] = '\0';
    m = text_of(st1, row);
    m2 = text;
    return por() == 1;
}

// Both ends are excluded, in single precision.
bool within(sp& st1, sp& st2, int row) {
    float x = *number_of(st, row);
    return *number_of(st1, row) < x && x < *number_of(st2, row);
}

bool accepts(sp& st1, sp& st2, int row) {
    if (off(st1, row)) return true;
    return is_text(row) ? matches(st1, row) : within(st1, st2, row);
}

// The record in st against every criterion, in table order; the first that rejects decides.
bool passes(sp& st1, sp& st2) {
    for (int row = 0; row < NFIELDS; ++row)
        if (!accepts(st1, st2, row)) return false;
    return true;
}

void scan(sp& st1, sp& st2) {
    shape s = walk(word::FACK, [&] {
        if (!passes(st1, st2)) return;
        show_record();
        con::getch();
    });
    // One last wait, whether or not anything was shown; the notice brings its own.
    if (s.damaged)
        damage_notice_and_key();
    else
        con::getch();
}

}  // namespace

void search() {
    sp st1{}, st2{};  // the criteria of this selection only
    help();
    ask(st1, st2);
    scan(st1, st2);
}
