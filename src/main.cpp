// equipdb: a catalogue of technical devices in one binary file, kept through a dialogue.
#include <cstdio>
#include <cstring>

#include "dialogue/said.h"
#include "exchange/exchange.h"
#include "present/screen.h"
#include "shell/shell.h"
#include "storage/storage.h"
#include "term/console.h"

namespace {

// Chooses between a single command and the dialogue by whether there are arguments. With
// arguments, main passes command to run, and command matches argv[1], answers help and version
// itself and hands the database work to the exch functions. Without them, main sets up the console
// and screen before the dialogue starts. Wrong usage goes through usage_error, whose result
// becomes the command's own.
constexpr const char* USAGE =
    "usage: equipdb [--help | --version]\n"
    "       equipdb export DB [--format csv|json]\n"
    "       equipdb check DB\n"
    "       equipdb import DB FILE\n";

// The format must hold exactly one %s, which is why callers with a fixed message still pass a word
// for it. Text typed by the user belongs in the second argument, where a percent sign is printed
// as it is.
int usage_error(const char* fmt, const char* what) {
    std::fputs("equipdb: ", stderr);
    std::fprintf(stderr, fmt, what);
    std::fprintf(stderr, "\n%s", USAGE);
    return 2;
}

bool is(const char* arg, const char* word) { return std::strcmp(arg, word) == 0; }

// `export DB [--format csv|json]` (the option before or after DB, or as --format=json).
int export_command(int argc, char** argv) {
    const char* db = nullptr;
    const char* form = "csv";
    // Starts at 2 because argv[1] is the word export itself.
    for (int i = 2; i < argc; ++i) {
        // The bound keeps a trailing --format from taking the null that ends argv; that case falls
        // to a later branch. In "export --format json a.db" the value at 3 is consumed here, so
        // the loop goes on at 4 with a.db.
        if (is(argv[i], "--format") && i + 1 < argc)
            form = argv[++i];
        else if (std::strncmp(argv[i], "--format=", 9) == 0)
            form = argv[i] + 9;
        else if (is(argv[i], "--format"))
            return usage_error("%s: csv or json is wanted after it", argv[i]);
        else if (!db && (argv[i][0] != '-' || is(argv[i], "-")))
            db = argv[i];
        else
            return usage_error("export: unexpected argument '%s'", argv[i]);
    }
    if (!db) return usage_error("%s: a database file is wanted", "export");
    // Checked after the loop, so when --format is repeated only the last value counts.
    if (!is(form, "csv") && !is(form, "json"))
        return usage_error("--format: csv or json is wanted, not '%s'", form);
    return exch::export_db(db, is(form, "json") ? exch::format::JSON : exch::format::CSV);
}

// The commands beside the dialogue; -1 when the arguments name none of them.
int command(int argc, char** argv) {
    // The exact count means that --help with anything after it is reported as an unknown argument.
    // Reading argv[1] relies on main calling this only when argc is above 1.
    if (argc == 2 && is(argv[1], "--help")) {
        std::fputs(USAGE, stdout);
        std::fputs(
            "Keeps a catalogue of devices in one database file. Without arguments, through a\n"
            "dialogue: a title page, a choice of new or existing database, then a menu to add,\n"
            "edit, search, delete and list records.\n"
            "  export DB [--format csv|json]  writes the records of DB to standard output\n"
            "  check DB                       says what is wrong with DB, if anything\n"
            "  import DB FILE                 appends the records of a CSV or JSON FILE (- for\n"
            "                                 standard input) to DB, all or nothing\n",
            stdout);
        return 0;
    }
    if (argc == 2 && is(argv[1], "--version")) {
        std::fputs("equipdb " EQUIPDB_VERSION "\n", stdout);
        return 0;
    }
    if (is(argv[1], "export")) return export_command(argc, argv);
    if (is(argv[1], "check")) {
        // The count includes the program name and the command, so 3 means one operand.
        if (argc != 3) return usage_error("%s: one database file is wanted", "check");
        return exch::check_db(argv[2]);
    }
    if (is(argv[1], "import")) {
        if (argc != 4)
            return usage_error("%s: a database file and an input file are wanted", "import");
        return exch::import_db(argv[2], argv[3]);
    }
    return usage_error("unknown argument '%s'", argv[1]);
}

}  // namespace

int main(int argc, char** argv) {
    // Done before any database is opened, since the file layer refuses descriptors 0 to 2.
    if (!con::claim_standard()) return FAILED;
    listen_to_storage();
    // Returns before the console and screen setup below, which only the dialogue gets.
    if (argc > 1) return run(command, argc, argv);
    con::init();
    screen::install();
    // Passes the function itself without calling it, and has to come before run starts the
    // dialogue.
    con::before_wait(settle_files);  // answered records reach their file before each wait
    return run();
}
