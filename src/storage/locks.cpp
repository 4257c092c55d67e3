// Instances exclude each other: two advisory locks, taken in one order, held for one operation.
#include <cerrno>

#include "platform/console.h"
#include "storage/storage.h"

namespace {

// Takes the lock on fd, saying once that it waits when another instance holds it.
void take(int fd, const char* name, const char* word) {
    fio::lock_result r = fio::lock(fd, false);
    if (r == fio::lock_result::BUSY) {
        con::error_line("%s is in use by another equipdb; waiting", name);
        r = fio::lock(fd, true);
    }
    if (r != fio::lock_result::TAKEN) con::fail(word, "lock", name, fio::reason(errno));
}

// The working copy itself. Another instance may have put a new file in its place while we
// waited, so the name must still lead to the file we hold.
int lock_workcopy(const char* word) {
    for (;;) {
        int fd = fio::open_lockable(WORKCOPY);
        if (fd < 0) con::fail(word, "open", WORKCOPY, fio::reason(errno));
        take(fd, WORKCOPY, word);
        if (fio::still_names(fd, WORKCOPY)) return fd;
        fio::release(fd);
    }
}

// The database's directory: a rewrite replaces the database's file by a rename, never its
// directory. A directory that has gone leaves nothing to lock: the operation's own open then
// meets the missing database and fails as it would have. One that is there but cannot be
// opened is no reason to go on unlocked: that fails.
int lock_directory(const char* word, const char* db) {
    char path[fio::PATH_CAP];
    fio::disk_name(db, path, sizeof path);
    int fd = fio::open_dir_of(path);
    if (fd < 0 && errno != ENOENT && errno != ENOTDIR)
        con::fail(word, "lock the directory of", db, fio::reason(errno));
    if (fd >= 0) take(fd, path, word);
    return fd;
}

}  // namespace

exclusive::exclusive(bool workcopy, bool database, const char* word, const char* db) {
    if (workcopy) wc_ = lock_workcopy(word);
    if (database) dir_ = lock_directory(word, db);
}

exclusive::~exclusive() {
    fio::release(dir_);
    fio::release(wc_);
}
