// Adding records: to a newly named database directly, to an existing one through the copy.
#include "platform/console.h"
#include "platform/cp866.h"
#include "records/records.h"
#include "shell/shell.h"
#include "storage/storage.h"

namespace {

// A damaged database is not copied, so that neither file changes. When the look cannot open
// the file, copyout meets the same failure and reports it in its own order.
bool damaged() {
    pf = fio::fopen(filename, "r+");
    if (!pf) return false;
    pf->word = "fack3";
    bool bad = look(pf).damaged;
    close(pf);
    if (bad) damaged_notice();
    return bad;
}

// Opens the target on pf1, a complete database of the records there are; false when the
// operation cannot go on.
bool open_target() {
    if (ff == 1) {
        pf1 = open_or_fail(filename, "w+", "fack1");
        wrcount(pf1, 0);  // the new database exists from here on, empty
        return true;
    }
    if (damaged()) return false;
    copyout("fack2", "fack3");
    return true;
}

// Record offsets stop at the 316th record, so no count may take the database past it.
std::int16_t ask_count(std::int16_t had) {
    int room = MAXREC - had;
    return val::ask_int("введiть кiлькiсть нових структур  "_866, [room](std::int16_t kk) {
        return kk > room ? val::fmt("\nне бiльше %d структур "_866, room) : nullptr;
    });
}

// The record in st goes after the last one; the count word follows it, so the target is a
// complete database again after every record.
void append() {
    std::int16_t z = rdcount(pf1);
    st.n = static_cast<std::int16_t>(z + 1);
    wrrec(pf1, z);
    wrcount(pf1, st.n);
}

}  // namespace

void neww() {
    if (!open_target()) return;
    con::clrscr();
    std::int16_t kk = ask_count(rdcount(pf1));
    for (int i = 0; i < kk; ++i) {
        enter_record();
        append();
    }
    if (ff == 1) sync(pf1);  // written directly: on disk before the menu comes back
    else copyback("fack");
    ff = 0;
    close(pf1);
}
