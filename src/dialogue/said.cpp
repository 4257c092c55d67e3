// What the dialogue says for storage: its notices, and the damaged database's notice.
#include "dialogue/said.h"

#include "dialogue/room.h"
#include "term/console.h"
#include "text/cp866.h"

namespace {

void waiting(const char* name) {
    con::error_line("%s is in use by another equipdb; waiting", name);
}

void kept(const char* name) { con::error_line("kept an unfinished change in %s", name); }

// The output goes first, so that losing it (a full disk, a reader gone) ends the dialogue while
// the database is as it was; a loss from here on says the changes made are kept.
void changing() {
    con::flush();
    con::changing_files();
}

void hold(void (*cleanup)()) { dialogue_room.held.emplace(cleanup); }
void let_go() { dialogue_room.held.reset(); }

}  // namespace

dialogue_state dialogue_room;

void listen_to_storage() { listen({waiting, kept, changing, hold, let_go}); }

void damage_notice_and_key() {
    con::put("\nБД пошкоджена "_866);
    con::getch();
}

bool damaged_notice_and_key(fio::stream* f, shape& s) {
    s = look(f);
    if (s.damaged) damage_notice_and_key();
    return s.damaged;
}
