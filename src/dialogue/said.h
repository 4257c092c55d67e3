// What the dialogue says for the rooms below it, which print nothing: words, notices.
//
// The failure words, storage's notices on stderr, and the notice of a damaged database.
#pragma once

#include "storage/storage.h"

// ---- the failure words ---------------------------------------------------------------------
// The program's fixed words for a file it could not open, which its users know and scripts
// look for. A failure carries one to the shell, which puts it on stdout with no line break,
// before the stderr line that says what failed and why; a stream keeps its open's word for a
// later read or write failure.
namespace word {
// The start-up check, listing, editing, selection, both opens of deleting, the rewrite, the
// end of the program; and the menu when graphics cannot start.
inline constexpr const char* FACK = "fack";
inline constexpr const char* NEW_DB = "fack1";     // adding: the newly named database, "w+"
inline constexpr const char* COPY_TO = "fack2";    // adding: the working copy, "w+", first
inline constexpr const char* COPY_FROM = "fack3";  // adding: the database, "r+", second
}  // namespace word

// ---- storage's notices ---------------------------------------------------------------------
// Gives storage its listener, once at start, for the dialogue and the commands alike:
// "equipdb: <name> is in use by another equipdb; waiting" and "equipdb: kept an unfinished
// change in <name>" on stderr, the dialogue's output sent before the database changes, and the
// terminal's signals held through a rewrite.
void listen_to_storage();

// ---- a damaged database --------------------------------------------------------------------
void damage_notice_and_key();  // "\nБД пошкоджена ", then waits for one key
// The check before a change (adding, editing, deleting): looks at f into s and, when it is
// damaged, gives the notice and waits for a key. True then: the caller changes nothing.
bool damaged_notice_and_key(fio::stream* f, shape& s);
