// The program's flow: title, start-up dialogue, the menu loop, the end.
#include "dialogue/said.h"
#include "dialogue/values.h"
#include "gfx/graphics.h"
#include "present/screen.h"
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

// The whole dialogue, from the title page to the emptied working copy.
void dialogue() {
    titul();
    startup();
    if (ff == 0) {
        existence_test();
        keep_unfinished(word::FACK);  // a change a stop left unfinished is said before anything
    }
    con::put("ok");
    con::getch();
    close_or_fail(pf);
    labels();
    for (;;) {
        std::int16_t r = menu(m1, MENU_ITEMS);
        screen::stop();
        gfx::closegraph();
        con::clrscr();
        if (!dispatch(r)) break;
    }
    wait_and_lock held(locks::WORKCOPY, word::FACK);
    open_workcopy(word::FACK);
    close_or_fail(pf1);
}

// Says a failure once, or, when saying it loses the output, that loss instead. True when the
// output is lost.
bool say(failure f) {
    for (;;) {
        try {
            con::say(f);
            return f.output_lost;
        } catch (const failure& lost) {
            f = lost;
        }
    }
}

// The program's one way out. `body` runs; what the files hold back is written; a failure thrown
// on the way, by any room, is said here and only here, and what the files hold back is still
// written unless the output was lost (a stream that failed was given up already, and holds
// nothing). Then the terminal is put back as it was found, and the status given.
template <class F>
int door(F body) {
    int status = 0;
    bool lost = false;
    try {
        status = body();
        settle_files();
    } catch (const failure& f) {
        status = FAILED;
        lost = say(f);
        try {
            if (!lost) settle_files();
        } catch (const failure& g) {
            lost = say(g);
        }
    }
    try {
        con::finish(lost);
    } catch (const failure& f) {  // what was held back for the output could not go out
        status = FAILED;
        say(f);
        con::finish(true);
    }
    return status;
}

}  // namespace

int run() {
    return door([] {
        dialogue();
        return 0;
    });
}

int run(int (*command)(int, char**), int argc, char** argv) {
    return door([&] { return command(argc, argv); });
}
