/*
 * Gives the record operations empty bodies, so callers link and no file is touched.
 */
#include "records/records.h"
void neww() {}
void dir() {}
void edit() {}
void delet() {}
