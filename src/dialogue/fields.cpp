// The field texts every dialogue shares: one row per field, and the asking and showing by them.
#include "dialogue/fields.h"

#include <algorithm>
#include <array>
#include <cstdint>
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
// placeholder is the speed point vc[speed]. A number is found by its member (a speed by its
// index in v), not by a call: entry finds one field after another, a different one each time.
struct field {
    const char* entry;   // the entry prompt; selection asks with it too
    const char* edit;    // the edit prompt, with the current value
    const char* shown;   // the display line
    float sp::*number;   // a numeric field but a speed, or null
    char* (*text)(sp&);  // a text field, or null
    int width;           // a text field's width, its NUL included
    int speed;           // the speed point's index, or -1
};

// The numeric field of a row that is not a text.
float* number_in(sp& r, const field& f) { return f.speed >= 0 ? &r.v[f.speed] : &(r.*f.number); }

constexpr const char* SPEED_ENTRY = "введiть верхню межу швидкостi при v=%4.2f "_866;
constexpr const char* SPEED_EDIT = "введiть верхню межу швидкостi при v=%4.2f  (%f) "_866;
constexpr const char* SPEED_SHOWN = " \nверхня межа швидкостi при v=%4.2f  %f"_866;

template <std::size_t I>
constexpr field speed_row() {
    return {SPEED_ENTRY, SPEED_EDIT, SPEED_SHOWN, nullptr, nullptr, 0, static_cast<int>(I)};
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
         &sp::d, nullptr, 0, -1},
        speed_row<I>()...,
        {"введiть клас точностi"_866, "введiть клас точностi (%f) "_866, "\n клас точностi %f"_866,
         &sp::kl, nullptr, 0, -1},
        {"введiть потужнiсть"_866, "введiть потужнiсть (%f) "_866, " \nпотужнiсть %f"_866,
         &sp::pot, nullptr, 0, -1},
        {"введiть температуру 1 "_866, "введiть температуру 1 (%f) "_866, "\nтемпература 1 %f"_866,
         &sp::t1, nullptr, 0, -1},
        {"введiть температуру 2 "_866, "введiть температуру 2 (%f)"_866, "\nтемпературу 2 %f"_866,
         &sp::t2, nullptr, 0, -1},
        {"введiть габаритний дiаметер "_866, "введiть габаритний дiаметер (%f) "_866,
         "\nгабаритний дiаметер %f"_866, &sp::g1, nullptr, 0, -1},
        {"введiть довжину "_866, "введiть довжину (%f) "_866, " \nдовжина %f"_866,
         &sp::g2, nullptr, 0, -1},
        {"введiть масу "_866, "введiть масу (%f) "_866, " \nмаса %f"_866,
         &sp::mas, nullptr, 0, -1},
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

constexpr const char* entry_text(const field& f) {
    return f.speed >= 0 ? SPEED_PROMPT.text[f.speed] : f.entry;
}

// What fills a prompt's placeholders: %s the text, %f the value (as printf's "%f" prints it),
// %4.2f the speed point. The prompts hold no other placeholder.
struct values {
    const char* text = "";  // CP866
    float value = 0;
    int speed = 0;
};

// A prompt with its placeholders filled, into buf (cap bytes, NUL-ended); its length. The
// generic printf path costs far more than these three cases.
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
float* number_of(sp& r, int row) { return number_in(r, FIELDS[row]); }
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
    if (!f.text) v.value = *number_in(st, f);
    if (f.speed >= 0) v.speed = f.speed;
    return v;
}

// A display line in the screen's encoding, cut at the one value it fills in: the bytes before
// the value, then those after it, and which value it is ('s', 'f' or 'd'). A speed row's point
// is filled in when the line is made.
struct screen_line {
    char text[TEXT_ROOM];
    std::size_t head = 0, tail = 0;        // text[0 .. head), then text[head .. head + tail)
    std::size_t cp_head = 0, cp_tail = 0;  // the two pieces' CP866 bytes
    char value = 0;
};

// The most bytes the display texts take in the screen's encoding: each CP866 byte becomes at
// most UTF8_MAX, a speed point at most its eight.
constexpr std::size_t form_room() {
    std::size_t n = std::char_traits<char>::length(RECORD_LINE);
    for (const field& f : FIELDS) n += std::char_traits<char>::length(f.shown) + 8;
    return n * text::UTF8_MAX;
}
constexpr std::size_t FORM_ROOM = form_room();
static_assert(FORM_ROOM <= UINT16_MAX, "a piece's place and length fit 16 bits");

// A record's whole display in the screen's encoding, as the constant pieces between its
// values: the record-number line's value first (line 0), then each row's (line row + 1).
// glue[k] comes before value k, glue[NFIELDS + 1] after the last: a line's tail and the next
// line's head are one piece. Showing a record is then a copy and a value in turn; what fills
// the values in is the only thing a listing makes.
struct record_form {
    struct piece {
        std::uint16_t from = 0, n = 0;  // in bytes
    };
    struct value {
        char kind = 0;                  // 'd' the record's number, 'f', 's', or 0 for none
        const float* number = nullptr;  // st's field, for 'f'
        const field* f = nullptr;       // for 's'
    };
    piece glue[NFIELDS + 2];
    std::uint16_t head[NFIELDS + 1] = {};  // line k's own text: glue[k]'s last head[k] bytes,
    std::uint16_t tail[NFIELDS + 1] = {};  // then glue[k + 1]'s first tail[k]
    value values[NFIELDS + 1];
    char bytes[FORM_ROOM] = {};
};

// Cuts a display text (CP866) at its value's placeholder, fills in the speed point, and keeps
// both pieces in the screen's encoding.
void make_line(const char* format, int speed, screen_line& l) {
    char piece[2][TEXT_ROOM];
    std::size_t n[2] = {0, 0};
    int at = 0;  // 0 before the value, 1 after it
    for (const char* p = format; *p;) {
        const char* add = p;
        std::size_t k = std::strcspn(p, "%");  // a run of the text's own bytes
        if (k > 0) {
            p += k;
        } else if (p[1] == '4') {  // "%4.2f": the speed point
            add = SPEED_TEXT.text[speed];
            k = std::strlen(add);
            p += 5;
        } else {
            l.value = p[1];
            at = 1;
            p += 2;
            continue;
        }
        if (n[at] + k > sizeof piece[at]) break;  // no display text is near this long
        std::memcpy(piece[at] + n[at], add, k);
        n[at] += k;
    }
    l.head = con::to_screen(piece[0], n[0], l.text, sizeof l.text);
    l.tail = con::to_screen(piece[1], n[1], l.text + l.head, sizeof l.text - l.head);
    l.cp_head = n[0];
    l.cp_tail = n[1];
}

// The display lines joined into the record's pieces, each line's value taken from st where it
// lives.
void make_form(record_form& w) {
    std::size_t used = 0, start = 0;
    auto add = [&](const char* p, std::size_t n) {
        n = std::min(n, sizeof w.bytes - used);  // never short: FORM_ROOM is their most
        std::memcpy(w.bytes + used, p, n);
        used += n;
        return static_cast<std::uint16_t>(n);
    };
    auto close_piece = [&](int k) {
        w.glue[k] = {static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(used - start)};
        start = used;
    };
    for (int k = 0; k <= NFIELDS; ++k) {
        screen_line l;
        const field* f = k > 0 ? &FIELDS[static_cast<std::size_t>(k - 1)] : nullptr;
        make_line(f ? f->shown : RECORD_LINE, f ? std::max(f->speed, 0) : 0, l);
        w.head[k] = add(l.text, l.head);
        close_piece(k);
        w.values[k] = {l.value, f && !f->text ? number_in(st, *f) : nullptr, f};
        w.tail[k] = add(l.text + l.head, l.tail);
    }
    close_piece(NFIELDS + 1);
}

// The entry prompts made ready for the screen, each its constant text and that text's screen
// form: the console puts them with nothing looked up (a record's entry asks all twenty).
constexpr std::size_t entry_room() {
    std::size_t n = 0;
    for (const field& f : FIELDS)
        n += std::char_traits<char>::length(entry_text(f)) * text::UTF8_MAX + 1;
    return n;
}
struct entry_form {
    con::ready_text prompt[NFIELDS];
    char bytes[entry_room()] = {};
};

void make_entry(entry_form& e) {
    std::size_t used = 0;
    for (std::size_t row = 0; row < FIELDS.size(); ++row) {
        const char* cp = entry_text(FIELDS[row]);
        const std::size_t n = std::strlen(cp);
        // Never cut: each has its n * UTF8_MAX bytes and the NUL that the next one covers.
        const std::size_t k = con::to_screen(cp, n, e.bytes + used, sizeof e.bytes - used);
        e.prompt[row] = {cp, n, e.bytes + used, k, true};
        used += k;
    }
}

// The edit prompts cut at their value, each piece in the screen's encoding: the value is the
// one thing an edit prompt is made of anew (in CP866 for the notice, by compose, and then only
// it converted).
constexpr std::size_t edit_room() {
    std::size_t n = 0;
    for (const field& f : FIELDS) n += std::char_traits<char>::length(f.edit) + 8;
    return n * text::UTF8_MAX;
}
struct edit_form {
    struct row {
        std::uint16_t from = 0, head = 0, tail = 0;  // the pieces, at bytes[from]
        std::uint16_t cp_head = 0, cp_tail = 0;      // their CP866 lengths
    };
    row rows[NFIELDS];
    char bytes[edit_room()] = {};
};
static_assert(edit_room() <= UINT16_MAX, "a piece's place and length fit 16 bits");

void make_edit(edit_form& e) {
    std::size_t used = 0;
    for (std::size_t row = 0; row < FIELDS.size(); ++row) {
        screen_line l;
        make_line(FIELDS[row].edit, std::max(FIELDS[row].speed, 0), l);
        const std::size_t n = std::min(l.head + l.tail, sizeof e.bytes - used);  // never short
        std::memcpy(e.bytes + used, l.text, n);
        e.rows[row] = {static_cast<std::uint16_t>(used), static_cast<std::uint16_t>(l.head),
                       static_cast<std::uint16_t>(n - l.head),
                       static_cast<std::uint16_t>(l.cp_head),
                       static_cast<std::uint16_t>(l.cp_tail)};
        used += n;
    }
}

// What the dialogue shows again and again, in the screen's encoding.
struct screen_forms {
    record_form record;
    entry_form entry;
    edit_form edit;
};

// The forms, made on first use (the encoding is known by then) and again should the screen's
// encoding change.
const screen_forms& on_screen() {
    static screen_forms w;
    static int made_for = -1;  // which encoding they were made in: 1 UTF-8, 0 the other
    const int now = text::utf8() ? 1 : 0;
    if (now != made_for) {
        make_form(w.record);
        make_entry(w.entry);
        make_edit(w.edit);
        made_for = now;
    }
    return w;
}

// The most bytes a line's value takes: a number as "%f" prints it, or a stored text in the
// screen's encoding with its NUL.
constexpr std::size_t VALUE_ROOM = std::max(FIXED_MAX, POST_WIDTH* text::UTF8_MAX + 1);
// A line's room: its own text and its value.
constexpr std::size_t LINE_ROOM = TEXT_ROOM + VALUE_ROOM;
// A record's display, made whole in the screen's encoding before it goes out.
constexpr std::size_t RECORD_ROOM = FORM_ROOM + VALUE_ROOM * (NFIELDS + 1);

// Writes n as "%d" does; returns the length.
std::size_t put_int(int n, char* out) {
    char digits[16];
    std::size_t k = 0;
    auto u = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    do digits[k++] = static_cast<char>('0' + u % 10);
    while ((u /= 10) > 0);
    std::size_t len = 0;
    if (n < 0) out[len++] = '-';
    while (k > 0) out[len++] = digits[--k];
    return len;
}

// Writes a line's value as st holds it into out (VALUE_ROOM bytes); returns its length. Only a
// stored text is converted here; the lines' own texts were converted once.
[[gnu::always_inline]] inline std::size_t put_value(const record_form::value& v, char* out) {
    if (v.kind == 'f') return fixed6(*v.number, out);  // as 16 of a record's 21 are
    if (v.kind == 'd') return put_int(st.n, out);
    if (v.kind == 's') {
        const char* text = shown_text(st, *v.f);
        return con::to_screen(text, std::strlen(text), out, POST_WIDTH * text::UTF8_MAX + 1);
    }
    return 0;
}

}  // namespace

const char* entry_prompt(int row) { return entry_text(FIELDS[row]); }

const char* edit_prompt(int row) {
    const field& f = FIELDS[row];
    return compose(dialogue_room.prompt, f.edit, of(f));
}

void show_line(int row) {
    const record_form& w = on_screen().record;
    const int k = row + 1;
    char line[LINE_ROOM];
    std::memcpy(line, w.bytes + w.glue[k].from + w.glue[k].n - w.head[k], w.head[k]);
    std::size_t n = w.head[k];
    n += put_value(w.values[k], line + n);
    std::memcpy(line + n, w.bytes + w.glue[k + 1].from, w.tail[k]);
    con::put_screen(line, n + w.tail[k]);
}

void read_field(const char* prompt, int row, sp& r) {
    const field& f = FIELDS[row];
    if (f.text)
        val::ask_text(prompt, f.text(r), f.width - 1);
    else
        *number_in(r, f) = val::ask_float(prompt);
}

void enter_record() {
    const entry_form& e = on_screen().entry;
    for (std::size_t row = 0; row < FIELDS.size(); ++row) {
        const field& f = FIELDS[row];
        if (f.text)
            val::ask_text(e.prompt[row], f.text(st), f.width - 1);
        else
            *number_in(st, f) = val::ask_float(e.prompt[row]);
    }
}

// Each prompt made in CP866 as edit_prompt makes it, and in the screen's encoding from the
// row's converted pieces and its value alone.
void edit_record() {
    const edit_form& e = on_screen().edit;
    for (std::size_t row = 0; row < FIELDS.size(); ++row) {
        const field& f = FIELDS[row];
        const edit_form::row& r = e.rows[row];
        char* cp = dialogue_room.prompt;
        const std::size_t n = compose(cp, TEXT_ROOM, f.edit, of(f));
        char* screen = dialogue_room.prompt_screen;
        std::size_t k = r.head;
        std::memcpy(screen, e.bytes + r.from, r.head);
        if (n >= r.cp_head + r.cp_tail)  // always: compose cuts nothing this short
            k += con::to_screen(cp + r.cp_head, n - r.cp_head - r.cp_tail, screen + k,
                                sizeof dialogue_room.prompt_screen - k - r.tail);
        std::memcpy(screen + k, e.bytes + r.from + r.head, r.tail);
        const con::ready_text prompt{cp, n, screen, k + r.tail, false};
        if (f.text)
            val::ask_text(prompt, f.text(st), f.width - 1);
        else
            *number_in(st, f) = val::ask_float(prompt);
    }
}

// Every line made in one go where the output is held: a listing of 316 records hands over 316
// displays, not 6,636 lines, and copies none of them.
void show_record() {
    static_assert(RECORD_ROOM <= con::SCREEN_ROOM_MOST, "a record's display is made in the output");
    const record_form& w = on_screen().record;
    char* buf = con::screen_room(RECORD_ROOM);
    std::size_t n = 0;
    for (int k = 0; k <= NFIELDS; ++k) {
        std::memcpy(buf + n, w.bytes + w.glue[k].from, w.glue[k].n);
        n += w.glue[k].n;
        n += put_value(w.values[k], buf + n);
    }
    std::memcpy(buf + n, w.bytes + w.glue[NFIELDS + 1].from, w.glue[NFIELDS + 1].n);
    con::put_made(n + w.glue[NFIELDS + 1].n);
}
