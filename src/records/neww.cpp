// Adding records.
#include "records/records.h"
#include "shell/shell.h"

void neww() { ff = 0; }
