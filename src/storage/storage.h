// Storage: the equipment record, the database file and its accesses, and the one rule by
// which typed values are read.
//
// One record is ever in memory, in `st`; every record read, typed, shown or written passes
// through it. A database file is a signed 16-bit count followed by that many records:
//
//   offset 0            count (int16, little-endian)
//   offset 2 + 104 * i  record i, i = 0 .. count - 1, laid out exactly as `sp`
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/files.h"

// ---- the record ----------------------------------------------------------------------------
inline constexpr int TYP_WIDTH = 10;    // 9 characters and the NUL
inline constexpr int POST_WIDTH = 20;   // 19 characters and the NUL
inline constexpr int NAME_WIDTH = 20;   // a database name: 19 characters and the NUL
inline constexpr int NSPEEDS = 10;

// The same bytes in memory and in the file. The fields fall on their natural alignment, so
// the struct has no padding and needs no packing; the asserts below hold it to that.
struct sp {
    std::int16_t n;            // record number, from 1: the record's position in the file
    char typ[TYP_WIDTH];       // device type
    float d;                   // diameter
    float v[NSPEEDS];          // upper speed limit at speed point vc[i]
    float kl;                  // accuracy class
    float pot;                 // power
    float t1;                  // temperature 1
    float t2;                  // temperature 2
    float g1;                  // overall diameter
    float g2;                  // length
    float mas;                 // mass
    char post[POST_WIDTH];     // supplier
};

static_assert(std::endian::native == std::endian::little, "the file is little-endian, as memory must be");
static_assert(sizeof(float) == 4 && sizeof(sp) == 104);
static_assert(offsetof(sp, n) == 0 && offsetof(sp, typ) == 2 && offsetof(sp, d) == 12);
static_assert(offsetof(sp, v) == 16 && offsetof(sp, kl) == 56 && offsetof(sp, pot) == 60);
static_assert(offsetof(sp, t1) == 64 && offsetof(sp, t2) == 68 && offsetof(sp, g1) == 72);
static_assert(offsetof(sp, g2) == 76 && offsetof(sp, mas) == 80 && offsetof(sp, post) == 84);

// The record length, used in every record offset and transfer.
inline constexpr std::int16_t size = sizeof(sp);
inline constexpr long HEADER = 2;  // the count word before the first record
// Record offsets were 16-bit: 2 + 104 * 315 = 32,762 is the last that fits, so a database
// holds at most 316 records.
inline constexpr int MAXREC = 316;
static_assert(HEADER + size * (MAXREC - 1L) <= 32767 && HEADER + size * MAXREC > 32767);

// The speed points; v[i] belongs to vc[i].
inline constexpr float vc[NSPEEDS] = {1.25f, 1.6f, 2.0f, 2.5f, 3.2f, 4.0f, 5.0f, 6.0f, 8.0f, 10.0f};

// ---- shared state --------------------------------------------------------------------------
extern sp st;                   // the one record buffer; zero at start
extern fio::stream* pf;         // the database file
extern fio::stream* pf1;        // the working copy, or a new database while it is filled
extern char filename[NAME_WIDTH];  // the database name as typed at start-up (CP866)

// ---- opening -------------------------------------------------------------------------------
// Opens a file with "r+" or "w+"; on failure prints `word`, reports on stderr, status 1.
// The stream remembers `word` for a later read or write failure.
fio::stream* open_or_fail(const char* name, const char* mode, const char* word);
void close(fio::stream*& f);    // closes and forgets; a failed close ends the program

// ---- accesses (every failure of a read or write ends the program with the file's word) -----
std::int16_t rdcount(fio::stream* f);          // rewind, 2 bytes (0 from an empty file)
void wrcount(fio::stream* f, std::int16_t q);  // rewind, 2 bytes
bool rdrec(fio::stream* f, int i);             // record i into st; false if the file is short
void wrrec(fio::stream* f, int i);             // st as record i
void seekfirst(fio::stream* f);                // to byte 2, for reading in order
bool rdnext(fio::stream* f);                   // the next record into st; false if short
void sync(fio::stream* f);                     // to disk; a failure ends the program

// ---- the shape of a file ------------------------------------------------------------------
// A database is damaged when the file is 1 byte long, its count is below 0 or above 316, or
// it holds fewer whole records than its count says. Bytes after the last record are not
// damage, and a 0-byte file is an empty database.
struct shape {
    std::int16_t count;    // the count word (0 for an empty file)
    long whole;            // whole records present after the count word
    bool damaged;
    long showable() const { return count <= 0 ? 0 : count < whole ? count : whole; }
};
shape look(fio::stream* f);    // reads the count word and the file's length
void damaged_notice();         // "\nБД пошкоджена " and one key wait

// ---- the working copy ----------------------------------------------------------------------
// Every change of an existing database's record count is assembled here first.
inline constexpr const char* WORKCOPY = "test1.txt";
// True when a database name designates the working copy: its last part is "test1.txt" in the
// current directory, or it is the same file as an existing "test1.txt".
bool is_working_copy(const char* name);

// The database into the working copy: "test1.txt" is opened "w+" on pf1 (failing with
// `word1`), then the database "r+" on pf (failing with `word2`); the count word and every
// record are copied unchanged, and both streams are left open.
void copyout(const char* word1, const char* word2);
// The working copy's content (its count word and that many records) replaces the database's,
// so that at no moment is the database empty or partial: see copy.cpp. Closes pf, leaves pf1
// open. Any failure prints `word`, one stderr line, status 1.
void copyback(const char* word);
// Record i into st, where the file's shape was looked at first: a file that now ends before
// the record has changed under us, and ends the program with the file's word.
void take(fio::stream* f, int i);

// ---- text fields ---------------------------------------------------------------------------
// A stored text ends at its NUL or at its field's width, whichever comes first.
std::string_view field_text(const char* field, int width);

// ---- the field texts -----------------------------------------------------------------------
// One row per field of sp but n, in entry order, with the speed row spread over vc: typ, d,
// v[0] .. v[9], kl, pot, t1, t2, g1, g2, mas, post.
inline constexpr int NFIELDS = 2 + NSPEEDS + 8;
inline constexpr int TYP_ROW = 0;
inline constexpr int POST_ROW = NFIELDS - 1;

bool is_text(int row);
char* text_of(sp& r, int row);             // the field of a text row
float* number_of(sp& r, int row);          // the field of a numeric row
int text_limit(int row);                   // 9 for typ, 19 for post

const char* entry_prompt(int row);         // formatted (speed point filled in); also for search
const char* edit_prompt(int row);          // formatted with the current value from st
void show_line(int row);                   // prints the display line of st's field
void read_field(const char* prompt, int row, sp& r);  // the value rule, into r's field

void enter_record();                       // every entry prompt, answers into st
void edit_record();                        // every edit prompt, answers into st
void show_record();                        // the record-number line and every display line

// ---- reading typed values ------------------------------------------------------------------
// Every prompt reads by one rule: a token that breaks its grammar is refused with a message,
// the rest of that input line is dropped and the prompt is printed again.
namespace val {

enum verdict { OK, NOT_NUMBER, TOO_LONG, BAD_CHAR };

// [+-]? (digits ["." digits?] | "." digits) ([eE] [+-]? digits)?, rounded to the nearest
// float; only overflow is refused ("1e-50" is 0).
verdict parse_float(std::string_view tok, float& out);
// [+-]? digits, within -32768 .. 32767.
verdict parse_int(std::string_view tok, std::int16_t& out);
// At most `limit` characters, none a control character nor one CP866 lacks.
verdict check_text(std::string_view tok, int limit);

// Prints the message of a refusal and drops the rest of the input line.
void refuse(verdict v, int limit = 0);
void refuse(const char* message);

// Asking: print the prompt (already formatted, CP866), read, refuse and ask again.
float ask_float(const char* prompt);
std::int16_t ask_int(const char* prompt);
void ask_text(const char* prompt, char* field, int limit);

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

// Formats a prompt into a buffer that lives until the next call.
const char* fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace val
