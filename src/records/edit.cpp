// Editing records in place: every field asked again over its current value, written back.
#include <cstdint>

#include "dialogue/fields.h"
#include "dialogue/said.h"
#include "records/numbers.h"
#include "records/records.h"
#include "storage/storage.h"
#include "term/console.h"
#include "text/cp866.h"

namespace {

// A number that names no record is neither read nor written: positioning on it would reach
// the count word or bytes beyond the last record.
void edit_one(std::int16_t k, std::int16_t count) {
    if (k < 1 || k > count || !rdrec(pf, k - 1)) {
        con::printf("\nзапису № %d немає "_866, k);
        return;
    }
    edit_record();
    // The file keeps the former values until every field has its answer; and it must still be
    // the database, not a file that another program has since taken its name from.
    before_change();
    if (replaced_since(pf->id, word::FACK)) leave_replacement(word::FACK, false);
    wrrec(pf, k - 1);
}

}  // namespace

void edit() {
    wait_and_lock held(locks::DATABASE, word::FACK);
    std::int16_t mas[NLIST];
    // Every number is typed before the file is opened, so the dialogue never waits on an open file.
    std::int16_t r = ask_list("\nвведiть к-сть структур якi потрiбно вiдредагувати"_866,
                              "\nвведiть № структур якi потрiбно вiдредагувати"_866, mas);
    pf = open_or_fail(filename, "r+", word::FACK);
    pf->direct = true;  // each record written goes to the file at once
    shape s;
    // A damaged file's count cannot be trusted to tell which numbers name records: write nothing.
    if (!damaged_notice_and_key(pf, s)) {
        for (int i = 0; i < r; ++i) edit_one(mas[i], s.count);
        sync_or_fail(pf);  // the edits are on disk before the menu offers a way to leave
    }
    close_or_fail(pf);
}
