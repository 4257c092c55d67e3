// Listing: every record in file order, one per key.
#include "platform/console.h"
#include "records/records.h"
#include "storage/fields.h"
#include "storage/storage.h"

void dir() {
    shape s = walk([] {
        show_record();
        con::getch();
    });
    if (s.damaged) damaged_notice();
}
