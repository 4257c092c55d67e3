// Selection by criteria.
#include "select/select.h"

void search() {}
