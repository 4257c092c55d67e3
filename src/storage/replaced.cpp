// A database that another program replaced while an operation had it: nothing written over it.
#include "storage/storage.h"

void leave_replacement(const char* word, bool copied) {
    char name[fio::PATH_CAP];
    fio::disk_name(filename, name, sizeof name);
    // give_up throws, so the shorter line below is reached only when `copied` is false.
    if (copied)
        give_up(word,
                "%s was replaced by another program; the change was not written; the whole new "
                "content is in %s",
                name, WORKCOPY);
    give_up(word, "%s was replaced by another program; the change was not written", name);
}

bool replaced_since(const fio::identity& read, const char* word) {
    char name[fio::PATH_CAP];
    fio::disk_name(filename, name, sizeof name);
    fio::fileinfo now = fio::stat(name);
    // Returning false here would pass an unreadable name off as an unreplaced database.
    if (now.err) fail_file(word, "look at", filename, fio::reason(now.err));
    // Existence is tested first because a missing file has no identity worth comparing with
    // `read`.
    return now.exists && now.id != read;
}
