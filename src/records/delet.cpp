// Deleting records.
#include "records/records.h"

void delet() {}
