// The program's flow: title, start-up dialogue, the menu loop, the end.
#include "dialogue/values.h"
#include "gfx/graphics.h"
#include "records/records.h"
#include "select/select.h"
#include "shell/shell.h"
#include "storage/storage.h"
#include "term/console.h"
#include "text/cp866.h"

char m1[MENU_ITEMS][LABEL_WIDTH]{};  // written once, before the first menu

namespace {

enum item : std::int16_t { NEW = 1, EDIT, SEARCH, DELETE, DIR, EXIT };

// A database may not be the working copy: the end of the program empties that file.
const char* name_check(const char* name) {
    return is_working_copy(name) ? "\nцю назву має робоча копiя "_866 : nullptr;
}

void ask_name(const char* prompt) { val::ask_text(prompt, filename, NAME_WIDTH - 1, name_check); }

void startup() {
    for (;;) {
        std::int16_t q = val::ask_int("\nстворити нову БД[1]\n  вiдкрити БД[2]\n  "_866);
        ff = 0;
        if (q == 1) {
            ask_name("\nвведiть назву новоi БД "_866);
            ff = 1;
            return;
        }
        if (q == 2) {
            ask_name("\nвведiть назву  БД "_866);
            return;
        }
    }
}

// An existing database must open before the menu is shown.
void existence_test() { pf = open_or_fail(filename, "r+", word::FACK); }

void label(int k, const char* text) {
    for (int j = 0; text[j] && j < LABEL_WIDTH - 1; ++j) m1[k - 1][j] = text[j];
}

void labels() {
    label(NEW, "new");
    label(EDIT, "edit");
    label(SEARCH, "search");
    label(DELETE, "delete");
    label(DIR, "dir");
    label(EXIT, "exit");
}

// Runs the chosen item; false when it ends the program. While a newly named database has not
// been written yet, only "new" acts: the items that need the file bring the menu back at once.
bool dispatch(std::int16_t r) {
    void (*const operations[])() = {neww, edit, search, delet, dir};  // items NEW .. DIR
    if (r < NEW || r > DIR) return false;
    if (r == NEW || ff == 0) operations[r - NEW]();
    return true;
}

}  // namespace

int run() {
    titul();
    startup();
    if (ff == 0) {
        existence_test();
        keep_unfinished();  // a change a stop left unfinished is said before anything else
    }
    con::put("ok");
    con::getch();
    close_or_fail(pf);
    labels();
    for (;;) {
        std::int16_t r = menu(m1, MENU_ITEMS);
        gfx::closegraph();
        con::clrscr();
        if (!dispatch(r)) break;
    }
    exclusive held(true, false, word::FACK);
    open_workcopy(word::FACK);
    close_or_fail(pf1);
    return 0;
}
