// Editing records in place.
#include "records/records.h"

void edit() {}
