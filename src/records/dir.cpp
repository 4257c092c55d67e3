// Listing: every record in file order, one per key.
#include "platform/console.h"
#include "records/records.h"
#include "storage/storage.h"

void dir() {
    pf = open_or_fail(filename, "r+", "fack");
    shape s = look(pf);
    // Records are read one after another from byte 2, with no offset computed, so the
    // listing is not bound by the 316-record limit of positioned access.
    seekfirst(pf);
    for (long i = 0; i < s.showable(); ++i) {
        if (!rdnext(pf)) break;  // the file shrank under us: show nothing that is not there
        show_record();
        con::getch();
    }
    if (s.damaged) damaged_notice();
    close(pf);
}
