// Selection: wildcard matching of text fields and selection of records by criteria.
#pragma once

// The operands of por, both NUL-ended byte strings compared byte for byte. The caller sets
// both before every call and reads neither afterwards.
extern const char* m;   // the pattern cursor of por
extern const char* m2;  // the text cursor of por

// por (short for порівняння, comparison), the wildcard matcher: 1 when the text at m2 matches the
// pattern at m, else 0.
int por();
void search();  // asks for the criteria, shows each record that meets them all
