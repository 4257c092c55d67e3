// Records: the menu operations that add, list, edit and delete records.
//
// `neww` and `delet` are spelled so because `new` and `delete` are keywords of the language.
#pragma once

void neww();   // adds records: to a new database directly, to an existing one via the copy
void dir();    // lists every record, one per key
void edit();   // edits the records chosen by number, in place
void delet();  // deletes the records chosen by number and renumbers the rest
