// Adding records: to a newly named database directly, to an existing one through the copy.
#include "dialogue/fields.h"
#include "dialogue/said.h"
#include "dialogue/values.h"
#include "records/records.h"
#include "storage/storage.h"
#include "term/console.h"
#include "text/cp866.h"

namespace {

// A damaged database is not copied, so that neither file changes. When the file cannot be
// opened here, copyout meets the same failure and reports it in its own order; when it can,
// copyout reads it from the same stream, already read.
bool refused() {
    pf = fio::fopen(filename, "r+");
    if (!pf) return false;
    pf->word = word::COPY_FROM;
    shape s;
    bool bad = damaged_notice_and_key(pf, s);
    if (bad) close_or_fail(pf);
    return bad;
}

// Opens the target on pf1, a complete database of the records there are; false when the
// operation cannot go on.
bool open_target() {
    if (ff == 1) {
        before_change();
        pf1 = open_or_fail(filename, "w+", word::NEW_DB);
        wrcount(pf1, 0);  // the new database exists from here on, empty
        return true;
    }
    if (refused()) return false;
    copyout(word::COPY_TO, word::COPY_FROM);
    return true;
}

// Record offsets stop at the 316th record, so no count may take the database past it.
std::int16_t ask_count(std::int16_t had) {
    int room = MAXREC - had;
    return val::ask_int("введiть кiлькiсть нових структур  "_866, [room](std::int16_t kk) {
        return kk > room ? val::too_many(room) : nullptr;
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
    // A new database is written directly: the working copy is not used, so not locked.
    wait_and_lock held(ff == 0 ? locks::BOTH : locks::DATABASE,
                       ff == 1 ? word::NEW_DB : word::COPY_TO);
    if (!open_target()) return;
    con::clrscr();
    std::int16_t kk = ask_count(rdcount(pf1));
    for (int i = 0; i < kk; ++i) {
        enter_record();
        append();
    }
    if (ff == 1)
        sync_or_fail(pf1);  // written directly: on disk before the menu comes back
    else
        copyback(word::FACK);
    ff = 0;
    close_or_fail(pf1);
}
