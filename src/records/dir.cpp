// Listing: every record in file order, one per key.
#include "dialogue/fields.h"
#include "records/records.h"
#include "storage/storage.h"
#include "term/console.h"

void dir() {
    shape s = walk([] {
        show_record();
        con::getch();
    });
    if (s.damaged) damaged_notice();
}
