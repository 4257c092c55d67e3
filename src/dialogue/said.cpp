// What the dialogue says for storage: its notices, and the damaged database's notice.
#include "dialogue/said.h"

#include "dialogue/room.h"
#include "term/console.h"
#include "text/cp866.h"

namespace {

// The output goes first before the database changes, so that losing it (a full disk, a reader
// gone) ends the dialogue while the database is as it was; a loss from here on says the changes
// made are kept.
void told(moment m, const char* name) {
    switch (m) {
        case moment::WAITING:
            con::error_line("%s is in use by another equipdb; waiting", name);
            break;
        case moment::KEPT:
            con::error_line("kept an unfinished change in %s", name);
            break;
        case moment::CHANGING:
            con::flush();
            con::changing_files();
            break;
        case moment::HOLD:
            dialogue_room.held.emplace(name);
            break;
        case moment::LET_GO:
            dialogue_room.held.reset();
            break;
    }
}

}  // namespace

dialogue_state dialogue_room;

void listen_to_storage() { listen(told); }

void damage_notice_and_key() {
    con::put("\nБД пошкоджена "_866);
    con::getch();
}

bool damaged_notice_and_key(fio::stream* f, shape& s) {
    s = look(f);
    if (s.damaged) damage_notice_and_key();
    return s.damaged;
}
