// Field texts: how each field of a record is asked for, shown and read in every dialogue.
//
// One row per field of sp but n, in entry order, with the speed row spread over vc: typ, d,
// v[0] .. v[9], kl, pot, t1, t2, g1, g2, mas, post. Entry, editing, selection and display all
// go through these rows, in this order.
#pragma once

#include <string_view>

#include "storage/storage.h"

inline constexpr int NFIELDS = 2 + NSPEEDS + 8;
inline constexpr int TYP_ROW = 0;
inline constexpr int POST_ROW = NFIELDS - 1;

// ---- a row's field -------------------------------------------------------------------------
bool is_text(int row);
char* text_of(sp& r, int row);     // the field of a text row
float* number_of(sp& r, int row);  // the field of a numeric row
int text_limit(int row);           // the characters a text row holds: 9 for typ, 19 for post

// A stored text ends at its NUL or at its field's width, whichever comes first.
std::string_view field_text(const char* field, int width);

// ---- asking and showing --------------------------------------------------------------------
const char* entry_prompt(int row);  // formatted, a constant text that lasts; selection's too
const char* edit_prompt(int row);   // formatted with the current value from st
void show_line(int row);            // prints the display line of st's field
void read_field(const char* prompt, int row, sp& r);  // the value rule, into r's field

void enter_record();  // every entry prompt, answers into st
void edit_record();   // every edit prompt, answers into st
void show_record();   // the record-number line and every display line
