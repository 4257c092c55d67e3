// Listing: every record in file order, one per key.
#include "dialogue/fields.h"
#include "dialogue/said.h"
#include "records/records.h"
#include "storage/storage.h"
#include "term/console.h"

void dir() {
    shape s = walk(word::FACK, [] {
        show_record();
        con::getch();
    });
    if (s.damaged) damage_notice_and_key();
}
