// Exchange: a database's records out to other programs and in from them, and a look at whether
// a file is whole, from the command line beside the dialogue.
//
// Every command names its files by the paths it is given, as they stand, and says what went
// wrong on stderr as "equipdb: ..." lines; none prints a failure word or waits for a key.
// Each returns the program's exit status: 0 done, 1 refused or failed.
#pragma once

#include <cstddef>
#include <string_view>

namespace exch {

// ---- the commands --------------------------------------------------------------------------
enum class format { CSV, JSON };

// The records of `db` on stdout in file order, UTF-8 whatever the locale. Takes no lock and
// changes nothing; a file whose size or count is wrong is refused, nothing on stdout.
int export_db(const char* db, format f);
// Nothing when `db` is whole (status 0), else one "equipdb: DB: <fault>" line per fault.
int check_db(const char* db);
// Appends the records of a CSV or JSON file (`-`: stdin) to `db`, all or nothing: everything is
// read and checked first, then the whole new content replaces the database by one rename.
int import_db(const char* db, const char* file);

// ---- the forms of values, shared by export and import --------------------------------------
// The record's columns, in its order: n, type, the 18 numbers, supplier.
inline constexpr int NCOLUMNS = 21;
extern const char* const COLUMNS[NCOLUMNS];

// The longest text float_text writes, and room for its NUL.
inline constexpr std::size_t FLOAT_CAP = 32;
// The shortest digits that read back to the same float, plainly where their decimal exponent
// is -4 .. 15 ("0.0001", "16777216"), else in scientific form ("1e-45", "3.4028235e+38");
// "0", "-0" (in JSON "-0.0"), "nan", "inf", "-inf". Returns the length, NUL-ended.
std::size_t float_text(float f, char* out, bool json);

}  // namespace exch
