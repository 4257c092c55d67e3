// What the exchange room's files share among themselves: its messages, its look at a database
// file, the value rules of an imported field and the readers of CSV and JSON.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

#include "exchange/exchange.h"
#include "storage/storage.h"

namespace exch {

// ---- messages ------------------------------------------------------------------------------
// "equipdb: <text>\n" on stderr, in one write however long the paths in it.
void say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void vsay(const char* fmt, va_list ap);

// ---- a database file, read only ------------------------------------------------------------
// Opens it "r"; null, with "cannot open DB: <reason>" said, when it cannot.
fio::stream* open_db(const char* db);
// Its count word, its length and the whole records after the count; false, with "cannot read
// DB: <reason>" said, when it cannot be read.
struct survey {
    shape s;
    long length = 0;
};
bool look_at(fio::stream* f, const char* db, survey& v);
// Record i into st; false, with the reason said, when it cannot be read whole.
bool read_record(fio::stream* f, const char* db, long i);
// What makes the file damaged, one text per fault ("a count of 317, outside 0-316", "314 bytes,
// too short for a count of 5"); returns how many (at most 2) were put in `faults`.
int shape_faults(const survey& v, std::string faults[2]);

// ---- values of an imported field -----------------------------------------------------------
// Reads one field's text into its place in r (n is ignored); null when it is fine, else what
// is wrong, with the column's name ("diameter: not a number").
const char* take_field(int column, std::string_view text, sp& r);
int column_of(std::string_view name);  // its index in COLUMNS, -1 when it is none of them

// ---- the input of an import ----------------------------------------------------------------
// Bytes of a file or stdin, read in blocks.
class input {
   public:
    bool open(const char* file);  // says "cannot open FILE: <reason>" when it cannot
    ~input();
    // The next byte, or EOF (the reason said once when reading failed). Inline: the readers
    // take every byte through here.
    int get() {
        if (at_ == end_ && !fill()) return EOF;
        return static_cast<unsigned char>(buf_[at_++]);
    }
    int peek() {  // the next byte, left to come
        if (at_ == end_ && !fill()) return EOF;
        return static_cast<unsigned char>(buf_[at_]);
    }
    // The bytes read ahead and not yet taken, all taken now; empty at the end (or after a failed
    // read, said once). For a reader that goes through its input a block at a time.
    std::string_view take() {
        if (at_ == end_ && !fill()) return {};
        std::string_view v(buf_ + at_, end_ - at_);
        at_ = end_;
        return v;
    }
    // Skips a UTF-8 byte order mark; true when the first byte after it and any blanks is '['.
    bool starts_json();
    bool failed() const { return failed_; }
    const char* name() const { return name_; }  // "-" for stdin

   private:
    bool fill();
    std::FILE* f_ = nullptr;
    const char* name_ = "";
    char buf_[1 << 16];
    std::size_t at_ = 0, end_ = 0;
    bool failed_ = false, eof_ = false;
};

class staging;
using where = long;  // CSV: the line a record starts on; JSON: the record, counted from 1

// The readers: each record checked into a zeroed sp and handed to `put`; on the first error
// what is wrong is said with its place and they return false.
bool read_csv(input& in, staging& put);
bool read_json(input& in, staging& put);

// The records read, waiting until all of them are checked, each with its place in the input.
class staging {
   public:
    void reset(bool json, const char* file);  // empty, for an input of that kind and name
    bool put(const sp& r, where at);          // false (said) past the 316th record
    // What is wrong at a place of the input: "equipdb: FILE:LINE: ..." or "FILE: record K: ...".
    void wrong(where at, const char* fmt, ...) const __attribute__((format(printf, 3, 4)));
    int count() const { return n_; }
    const sp& record(int k) const { return recs_[k]; }
    where place(int k) const { return at_[k]; }

   private:
    bool json_ = false;
    const char* file_ = "";
    int n_ = 0;
    // Every record is checked before anything is written, so they wait here: at most as many
    // as a database can hold, 316 * 104 bytes.
    sp recs_[MAXREC];
    where at_[MAXREC];
};

}  // namespace exch
