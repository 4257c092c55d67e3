// The field texts every dialogue shares: one row per field, and the asking and showing by them.
#include "dialogue/fields.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "dialogue/fixed.h"
#include "dialogue/room.h"
#include "dialogue/values.h"
#include "term/console.h"
#include "text/cp866.h"
#include "text/text.h"

namespace {

// One field: its texts, where it lives in a record, and what it holds. Every blank and line
// break belongs to the texts; they differ from field to field. In the speed rows the first
// placeholder is the speed point vc[speed].
struct field {
    const char* entry;      // the entry prompt; selection asks with it too
    const char* edit;       // the edit prompt, with the current value
    const char* shown;      // the display line
    float* (*number)(sp&);  // a numeric field, or null
    char* (*text)(sp&);     // a text field, or null
    int width;              // a text field's width, its NUL included
    int speed;              // the speed point's index, or -1
};

template <std::size_t I>
float* speed(sp& r) {
    return &r.v[I];
}

constexpr const char* SPEED_ENTRY = "введiть верхню межу швидкостi при v=%4.2f "_866;
constexpr const char* SPEED_EDIT = "введiть верхню межу швидкостi при v=%4.2f  (%f) "_866;
constexpr const char* SPEED_SHOWN = " \nверхня межа швидкостi при v=%4.2f  %f"_866;

template <std::size_t I>
constexpr field speed_row() {
    return {SPEED_ENTRY, SPEED_EDIT, SPEED_SHOWN, speed<I>, nullptr, 0, static_cast<int>(I)};
}

// The table, in entry order: the rows before the speeds, one speed row per point of vc (NSPEEDS
// of them, so the count is written once), the rows after.
template <std::size_t... I>
constexpr std::array<field, NFIELDS> table(std::index_sequence<I...>) {
    // clang-format off
    return {{
        {"\n\nвведiть тип "_866, "\n\nвведiть тип (%s)  "_866, " \nтип %s"_866,
         nullptr, [](sp& r) { return r.typ; }, TYP_WIDTH, -1},
        {"введiть дiаметер "_866, "введiть дiаметер (%f) "_866, " \nдiаметер %f "_866,
         [](sp& r) { return &r.d; }, nullptr, 0, -1},
        speed_row<I>()...,
        {"введiть клас точностi"_866, "введiть клас точностi (%f) "_866, "\n клас точностi %f"_866,
         [](sp& r) { return &r.kl; }, nullptr, 0, -1},
        {"введiть потужнiсть"_866, "введiть потужнiсть (%f) "_866, " \nпотужнiсть %f"_866,
         [](sp& r) { return &r.pot; }, nullptr, 0, -1},
        {"введiть температуру 1 "_866, "введiть температуру 1 (%f) "_866, "\nтемпература 1 %f"_866,
         [](sp& r) { return &r.t1; }, nullptr, 0, -1},
        {"введiть температуру 2 "_866, "введiть температуру 2 (%f)"_866, "\nтемпературу 2 %f"_866,
         [](sp& r) { return &r.t2; }, nullptr, 0, -1},
        {"введiть габаритний дiаметер "_866, "введiть габаритний дiаметер (%f) "_866,
         "\nгабаритний дiаметер %f"_866, [](sp& r) { return &r.g1; }, nullptr, 0, -1},
        {"введiть довжину "_866, "введiть довжину (%f) "_866, " \nдовжина %f"_866,
         [](sp& r) { return &r.g2; }, nullptr, 0, -1},
        {"введiть масу "_866, "введiть масу (%f) "_866, " \nмаса %f"_866,
         [](sp& r) { return &r.mas; }, nullptr, 0, -1},
        {"введiть поставщика  "_866, "введiть поставщика (%s) "_866, " \nпоставщик  %s "_866,
         nullptr, [](sp& r) { return r.post; }, POST_WIDTH, -1},
    }};
    // clang-format on
}
constexpr std::array<field, NFIELDS> FIELDS = table(std::make_index_sequence<NSPEEDS>{});

constexpr const char* RECORD_LINE = " \n\xfc %d";  // № is the CP866 byte 0xFC

// The speed points as "%4.2f" shows them, made from vc at compile time: whole digits, the point,
// two decimals rounded (no point lies halfway between two hundredths, and none has fewer than
// four characters to pad). A test holds them to printf's own.
struct speed_texts {
    char text[NSPEEDS][8];
};
constexpr speed_texts make_speed_texts() {
    speed_texts t{};
    for (int i = 0; i < NSPEEDS; ++i) {
        long hundredths = static_cast<long>(vc[i] * 100.0 + 0.5);
        char digits[8] = {};
        int n = 0;
        for (long w = hundredths / 100; w > 0 || n == 0; w /= 10) digits[n++] = '0' + w % 10;
        char* o = t.text[i];
        while (n > 0) *o++ = digits[--n];
        *o++ = '.';
        *o++ = static_cast<char>('0' + hundredths / 10 % 10);
        *o++ = static_cast<char>('0' + hundredths % 10);
    }
    return t;
}
static_assert(vc[NSPEEDS - 1] < 10000, "a speed point's text fits its 8 bytes");
constexpr speed_texts SPEED_TEXT = make_speed_texts();

// The speed rows' entry prompts with their point filled in, made at compile time: every entry
// prompt is then a text that stays where it is and reads the same, which the console converts
// to the screen's encoding once and copies after (a record's entry asks all twenty).
struct speed_prompts {
    char text[NSPEEDS][64];
};
constexpr speed_prompts make_speed_prompts() {
    speed_prompts t{};
    for (int i = 0; i < NSPEEDS; ++i) {
        char* o = t.text[i];
        for (const char* p = SPEED_ENTRY; *p;) {
            if (*p != '%') {
                *o++ = *p++;
                continue;
            }
            for (const char* d = SPEED_TEXT.text[i]; *d;) *o++ = *d++;
            p += 5;  // "%4.2f"
        }
    }
    return t;
}
constexpr speed_prompts SPEED_PROMPT = make_speed_prompts();
static_assert(std::char_traits<char>::length(SPEED_ENTRY) - 5 + 7 < 64,
              "a speed prompt, its point at most seven characters, fits its 64 bytes");

// What fills a text's placeholders: %s the text, %f the value (as printf's "%f" prints it),
// %4.2f the speed point, %d the number. The field texts hold no other placeholder.
struct values {
    const char* text = "";  // CP866, or already in the screen's encoding: see compose

    float value = 0;
    int speed = 0;
    int number = 0;
};

// A field text with its placeholders filled, into buf (cap bytes, NUL-ended); its length. The
// generic printf path costs far more than these four cases. What fills them is ASCII but for
// %s, so the text composes in whatever encoding its format and %s are in.
std::size_t compose(char* buf, std::size_t cap, const char* format, const values& v) {
    std::size_t n = 0;
    auto add = [&](const char* p, std::size_t k) {
        if (n + k < cap) std::memcpy(buf + n, p, k), n += k;
    };
    for (const char* p = format; *p;) {
        const char* q = std::strchr(p, '%');
        if (!q) q = p + std::strlen(p);
        add(p, static_cast<std::size_t>(q - p));
        if (!*q) break;
        char num[FIXED_MAX];
        if (q[1] == 's') {
            add(v.text, std::strlen(v.text)), p = q + 2;
        } else if (q[1] == 'f') {
            add(num, fixed6(v.value, num)), p = q + 2;
        } else if (q[1] == 'd') {
            add(num, static_cast<std::size_t>(std::snprintf(num, sizeof num, "%d", v.number)));
            p = q + 2;
        } else {  // "%4.2f"
            add(SPEED_TEXT.text[v.speed], std::strlen(SPEED_TEXT.text[v.speed])), p = q + 5;
        }
    }
    buf[n] = '\0';
    return n;
}

const char* compose(char* buf, const char* format, const values& v) {
    compose(buf, TEXT_ROOM, format, v);
    return buf;
}

// A stored text as it may be shown: up to its NUL or width, control bytes as '?', so a file
// never sends control codes to the terminal. Lives until the next call.
const char* shown_text(const char* stored, int width) {
    char* buf = dialogue_room.shown_text;
    std::string_view t = field_text(stored, width);
    for (std::size_t i = 0; i < t.size(); ++i) {
        auto c = static_cast<unsigned char>(t[i]);
        buf[i] = c < 0x20 || c == 0x7F ? '?' : t[i];
    }
    buf[t.size()] = '\0';
    return buf;
}

const char* shown_text(sp& r, const field& f) { return shown_text(f.text(r), f.width); }

}  // namespace

// ---- a row's field -------------------------------------------------------------------------
bool is_text(int row) { return FIELDS[row].text != nullptr; }
char* text_of(sp& r, int row) { return FIELDS[row].text(r); }
float* number_of(sp& r, int row) { return FIELDS[row].number(r); }
int text_limit(int row) { return FIELDS[row].width - 1; }

std::string_view field_text(const char* field, int width) {
    const void* nul = std::memchr(field, '\0', static_cast<std::size_t>(width));
    return {field, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field)
                       : static_cast<std::size_t>(width)};
}

// ---- asking and showing --------------------------------------------------------------------
namespace {

// The field's values in st, as its texts show them.
values of(const field& f) {
    values v;
    if (f.text) v.text = shown_text(st, f);
    if (f.number) v.value = *f.number(st);
    if (f.speed >= 0) v.speed = f.speed;
    return v;
}

// The display lines and the record-number line in the screen's encoding, made on first use
// (the encoding is known by then): a listing then converts only the texts it fills in.
struct screen_texts {
    char shown[NFIELDS][TEXT_ROOM];
    char record[TEXT_ROOM];
};

const screen_texts& on_screen() {
    static screen_texts t;
    static std::size_t made_for = 0;  // how wide a Cyrillic letter came out: which encoding
    char probe[8];
    std::size_t width = con::to_screen("\xa0", 1, probe, sizeof probe);
    if (width != made_for) {
        for (int row = 0; row < NFIELDS; ++row)
            con::to_screen(FIELDS[row].shown, std::strlen(FIELDS[row].shown), t.shown[row],
                           TEXT_ROOM);
        con::to_screen(RECORD_LINE, std::strlen(RECORD_LINE), t.record, TEXT_ROOM);
        made_for = width;
    }
    return t;
}

// A record's display, composed whole in the screen's encoding before it goes out: room for the
// record-number line and every display line, each of them at most TEXT_ROOM bytes.
constexpr std::size_t RECORD_ROOM = TEXT_ROOM * (NFIELDS + 1);

// Appends the display line of `row` to a display being composed in buf (RECORD_ROOM bytes). Only
// a stored text is converted here; the line's own text was converted once, in `t`.
std::size_t add_line(char* buf, std::size_t n, int row, const screen_texts& t) {
    const field& f = FIELDS[row];
    values v = of(f);
    char text[POST_WIDTH * text::UTF8_MAX + 1];  // a stored text in the screen's encoding
    if (f.text) {
        con::to_screen(v.text, std::strlen(v.text), text, sizeof text);
        v.text = text;
    }
    return n + compose(buf + n, std::min(TEXT_ROOM, RECORD_ROOM - n), t.shown[row], v);
}

}  // namespace

const char* entry_prompt(int row) {
    const field& f = FIELDS[row];
    return f.speed >= 0 ? SPEED_PROMPT.text[f.speed] : f.entry;
}

const char* edit_prompt(int row) {
    const field& f = FIELDS[row];
    return compose(dialogue_room.prompt, f.edit, of(f));
}

void show_line(int row) {
    char line[TEXT_ROOM];
    con::put_screen(line, add_line(line, 0, row, on_screen()));
}

void read_field(const char* prompt, int row, sp& r) {
    const field& f = FIELDS[row];
    if (f.text)
        val::ask_text(prompt, f.text(r), f.width - 1);
    else
        *f.number(r) = val::ask_float(prompt);
}

void enter_record() {
    for (int row = 0; row < NFIELDS; ++row) read_field(entry_prompt(row), row, st);
}

void edit_record() {
    for (int row = 0; row < NFIELDS; ++row) read_field(edit_prompt(row), row, st);
}

// Every line into one buffer, handed to the output once: a listing of 316 records hands over 316
// displays, not 6,636 lines.
void show_record() {
    const screen_texts& t = on_screen();
    char buf[RECORD_ROOM];
    values v;
    v.number = st.n;
    std::size_t n = compose(buf, TEXT_ROOM, t.record, v);
    for (int row = 0; row < NFIELDS; ++row) n = add_line(buf, n, row, t);
    con::put_screen(buf, n);
}
