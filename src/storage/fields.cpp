// The field texts every dialogue shares: entry, edit and display texts, and their reading.
#include <cstring>

#include "platform/console.h"
#include "platform/cp866.h"
#include "storage/storage.h"

namespace {

// The texts of one field. In the speed row the first placeholder is the speed point.
struct texts {
    const char* entry;
    const char* edit;
    const char* shown;
};

// Every blank and line break belongs to the text; they differ from field to field.
const texts TYP = {"\n\nвведiть тип "_866, "\n\nвведiть тип (%s)  "_866, " \nтип %s"_866};
const texts SPEED = {"введiть верхню межу швидкостi при v=%4.2f "_866,
                     "введiть верхню межу швидкостi при v=%4.2f  (%f) "_866,
                     " \nверхня межа швидкостi при v=%4.2f  %f"_866};
const texts POST = {"введiть поставщика  "_866, "введiть поставщика (%s) "_866, " \nпоставщик  %s "_866};
// The numeric fields other than the speeds, in row order: d first, then kl .. mas.
const texts NUMBERS[] = {
    {"введiть дiаметер "_866, "введiть дiаметер (%f) "_866, " \nдiаметер %f "_866},
    {"введiть клас точностi"_866, "введiть клас точностi (%f) "_866, "\n клас точностi %f"_866},
    {"введiть потужнiсть"_866, "введiть потужнiсть (%f) "_866, " \nпотужнiсть %f"_866},
    {"введiть температуру 1 "_866, "введiть температуру 1 (%f) "_866, "\nтемпература 1 %f"_866},
    {"введiть температуру 2 "_866, "введiть температуру 2 (%f)"_866, "\nтемпературу 2 %f"_866},
    {"введiть габаритний дiаметер "_866, "введiть габаритний дiаметер (%f) "_866, "\nгабаритний дiаметер %f"_866},
    {"введiть довжину "_866, "введiть довжину (%f) "_866, " \nдовжина %f"_866},
    {"введiть масу "_866, "введiть масу (%f) "_866, " \nмаса %f"_866},
};
constexpr const char* RECORD_LINE = " \n\xfc %d";  // № is the CP866 byte 0xFC

constexpr int D_ROW = 1;
constexpr int FIRST_SPEED = 2;
constexpr int KL_ROW = FIRST_SPEED + NSPEEDS;

bool is_speed(int row) { return row >= FIRST_SPEED && row < KL_ROW; }
int speed_of(int row) { return row - FIRST_SPEED; }

const texts& texts_of(int row) {
    if (row == TYP_ROW) return TYP;
    if (row == POST_ROW) return POST;
    if (is_speed(row)) return SPEED;
    return NUMBERS[row == D_ROW ? 0 : 1 + (row - KL_ROW)];
}

// Printf takes floats promoted to double, as C does: NaN and infinity print as C prints them.
double wide(float f) { return static_cast<double>(f); }

}  // namespace

bool is_text(int row) { return row == TYP_ROW || row == POST_ROW; }

char* text_of(sp& r, int row) { return row == TYP_ROW ? r.typ : r.post; }

float* number_of(sp& r, int row) {
    if (row == D_ROW) return &r.d;
    if (is_speed(row)) return &r.v[speed_of(row)];
    float* rest[] = {&r.kl, &r.pot, &r.t1, &r.t2, &r.g1, &r.g2, &r.mas};
    return rest[row - KL_ROW];
}

int text_limit(int row) { return (row == TYP_ROW ? TYP_WIDTH : POST_WIDTH) - 1; }

namespace {

int width_of(int row) { return row == TYP_ROW ? TYP_WIDTH : POST_WIDTH; }

// A stored text as it may be shown: up to its NUL or width, control bytes as '?'.
const char* shown_text(const char* field, int width) {
    static char buf[2][POST_WIDTH + 1];
    static int next = 0;
    char* b = buf[next];
    next ^= 1;
    std::string_view t = field_text(field, width);
    for (std::size_t i = 0; i < t.size(); ++i) {
        auto c = static_cast<unsigned char>(t[i]);
        b[i] = c < 0x20 || c == 0x7F ? '?' : t[i];  // a file never sends control codes to the terminal
    }
    b[t.size()] = '\0';
    return b;
}

}  // namespace


const char* entry_prompt(int row) {
    const texts& t = texts_of(row);
    return is_speed(row) ? val::fmt(t.entry, wide(vc[speed_of(row)])) : t.entry;
}

const char* edit_prompt(int row) {
    const texts& t = texts_of(row);
    if (is_text(row)) return val::fmt(t.edit, shown_text(text_of(st, row), width_of(row)));
    if (is_speed(row)) return val::fmt(t.edit, wide(vc[speed_of(row)]), wide(*number_of(st, row)));
    return val::fmt(t.edit, wide(*number_of(st, row)));
}

void show_line(int row) {
    const texts& t = texts_of(row);
    if (is_text(row)) con::printf(t.shown, shown_text(text_of(st, row), width_of(row)));
    else if (is_speed(row)) con::printf(t.shown, wide(vc[speed_of(row)]), wide(*number_of(st, row)));
    else con::printf(t.shown, wide(*number_of(st, row)));
}

void read_field(const char* prompt, int row, sp& r) {
    if (is_text(row)) val::ask_text(prompt, text_of(r, row), text_limit(row));
    else *number_of(r, row) = val::ask_float(prompt);
}

void enter_record() {
    for (int row = 0; row < NFIELDS; ++row) read_field(entry_prompt(row), row, st);
}

void edit_record() {
    for (int row = 0; row < NFIELDS; ++row) read_field(edit_prompt(row), row, st);
}

void show_record() {
    con::printf(RECORD_LINE, st.n);
    for (int row = 0; row < NFIELDS; ++row) show_line(row);
}

void damaged_notice() {
    con::puts("\nБД пошкоджена "_866);
    con::getch();
}

shape look(fio::stream* f) {
    shape s{};
    s.count = rdcount(f);
    long len = fio::length(f);
    if (len < 0) con::fail(f->word, "read", f->name, f->err);
    s.whole = len >= HEADER ? (len - HEADER) / size : 0;
    s.damaged = len == 1 || s.count < 0 || s.count > MAXREC || s.whole < s.count;
    return s;
}
