// equipdb: a catalogue of technical devices in one binary file, kept through a dialogue.
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/screen.h"
#include "shell/shell.h"
#include "storage/storage.h"

namespace {

constexpr const char* USAGE = "usage: equipdb [--help | --version]\n";

}  // namespace

int main(int argc, char** argv) {
    if (!con::claim_standard()) return 1;
    if (argc > 1) {
        if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
            std::fputs(USAGE, stdout);
            std::fputs(
                "Keeps a catalogue of devices in one database file, through a dialogue:\n"
                "a title page, a choice of new or existing database, then a menu to add,\n"
                "edit, search, delete and list records. It takes no other arguments.\n",
                stdout);
            return 0;
        }
        if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
            std::fputs("equipdb " EQUIPDB_VERSION "\n", stdout);
            return 0;
        }
        std::fprintf(stderr, "equipdb: unknown argument '%s'\n%s", argv[1], USAGE);
        return 2;
    }
    con::init();
    screen::install();
    con::before_wait(settle_files);
    con::quit(run());
}
