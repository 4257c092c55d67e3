/*
 * Lets callers of the selection link: por answers 0, no match, without reading its cursors.
 */
#include "select/select.h"
const char* m = nullptr;
const char* m2 = nullptr;
int por() { return 0; }
void search() {}
