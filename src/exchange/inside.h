// What the exchange room's files share among themselves: its messages, its look at a database
// file, the value rules of an imported field and the readers of CSV and JSON.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "exchange/exchange.h"
#include "storage/storage.h"

namespace exch {

// ---- messages ------------------------------------------------------------------------------
// "equipdb: <text>\n" on stderr, in one write however long the paths in it.
void say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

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

}  // namespace exch
