// Wildcard matching.
#include "select/select.h"

const char* m = nullptr;   // set by the caller before every por()
const char* m2 = nullptr;  // likewise

int por() { return 0; }
