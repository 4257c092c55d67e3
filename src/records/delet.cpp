// Deleting records: the kept ones, renumbered, go through the working copy back to the database.
#include "dialogue/said.h"
#include "records/numbers.h"
#include "records/records.h"
#include "storage/storage.h"
#include "text/cp866.h"

namespace {

// The records room's state: the numbers deletion was given, for as long as it runs.
struct room_state {
    std::int16_t mas[NLIST] = {};
    std::int16_t r = 0;  // how many entries of mas are used
};
room_state room;  // written by delet, before any file is opened

// Numbers outside 1 .. count match no record, and a number listed twice deletes it once.
bool listed(int k) {
    for (int i = 0; i < room.r; ++i)
        if (room.mas[i] == k) return true;
    return false;
}

// The records not listed, in their order, numbered 1 .. w; the count word last, so the working
// copy is not a database until it is a whole one.
void filter() {
    std::int16_t q = rdcount(pf);
    std::int16_t w = 0;
    for (int i = 0; i < q; ++i) {
        if (listed(i + 1)) continue;  // dropped without being read
        take_or_fail(pf, i);
        st.n = static_cast<std::int16_t>(w + 1);
        wrrec(pf1, w);
        ++w;
    }
    wrcount(pf1, w);
}

}  // namespace

void delet() {
    wait_and_lock held(locks::BOTH, word::FACK);
    // Every number before any file is opened.
    room.r = ask_list("\nвведiть к-сть структур якi потрiбно знищити "_866,
                      "\nвведiть № структур якi потрiбно знищити "_866, room.mas);
    pf = open_or_fail(filename, "r+", word::FACK);
    shape s;
    // A damaged database is left as it is, before the working copy is touched.
    if (damaged_notice_and_key(pf, s)) {
        close_or_fail(pf);
        return;
    }
    open_workcopy(word::FACK, undone::DELETE);
    filter();
    copyback(word::FACK);
    close_or_fail(pf1);
}
