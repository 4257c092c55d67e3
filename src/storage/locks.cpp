// Instances exclude each other: advisory locks, taken in one order, held for one operation.
#include <cerrno>

#include "storage/room.h"
#include "storage/storage.h"

namespace {

// "cannot <verb> <file>: <reason>", the file's name cut at 255 bytes as it always was.
[[noreturn]] void cannot(const char* word, const char* verb, const char* file, int err) {
    char name[256];
    fio::disk_name(file, name, sizeof name);
    give_up(word, "cannot %s %s: %s", verb, name, fio::reason(err));
}

// Takes the lock on fd, saying that it waits when another instance holds it: once for all the
// locks of one operation, however many of them it waits for.
void take(int fd, const char* name, const char* word, bool& said) {
    fio::lock_result r = fio::lock(fd, false);
    if (r == fio::lock_result::BUSY) {
        if (!said) tell(moment::WAITING, name);
        said = true;
        r = fio::lock(fd, true);
    }
    if (r != fio::lock_result::TAKEN) cannot(word, "lock", name, errno);
}

// The working copy itself. Another instance may have put a new file in its place while we
// waited, or since the last operation, so the name must still lead to the file we hold.
int lock_workcopy(const char* word, bool& said) {
    for (;;) {
        bool created = false;
        fio::identity id = storage_room.wc_kept_id;
        int fd = storage_room.wc_kept;
        storage_room.wc_kept = -1;
        if (fd < 0) fd = fio::open_lockable(WORKCOPY, created, &id);
        if (fd < 0) cannot(word, "open", WORKCOPY, errno);
        if (created) give_database_rights(fd, word);
        take(fd, WORKCOPY, word, said);
        if (fio::still_names(id, WORKCOPY)) {
            storage_room.wc_kept_id = id;
            return fd;
        }
        fio::release(fd);
    }
}

// The database's directory: a rewrite replaces the database's file by a rename, never its
// directory. A directory that has gone leaves nothing to lock: the operation's own open then
// meets the missing database and fails as it would have. One that is there but cannot be
// opened is no reason to go on unlocked: that fails.
int lock_directory(const char* word, const char* db, bool& said) {
    char path[fio::PATH_CAP];
    fio::disk_name(db, path, sizeof path);
    int fd = fio::open_dir_of(path);
    if (fd < 0 && errno != ENOENT && errno != ENOTDIR)
        cannot(word, "lock the directory of", db, errno);
    if (fd >= 0) take(fd, path, word, said);
    return fd;
}

// What an open of the database to lock it may meet that the operation's own open meets too, and
// reports in its own words: nothing there yet (a new database, which its directory's lock
// covers), or nothing we could change.
bool nothing_to_lock(int err) {
    return err == ENOENT || err == ENOTDIR || err == EACCES || err == ELOOP || err == EISDIR ||
           err == fio::NOT_REGULAR;
}

// The database's file, whichever name leads to it: two names of one file in two directories
// lock two directories, but one file. A rewrite may have put a new file under the name while we
// waited, so the name must still lead to the file we hold.
int lock_file(const char* word, const char* db, bool& said) {
    char path[fio::PATH_CAP];
    fio::disk_name(db, path, sizeof path);
    for (;;) {
        fio::identity id;
        int fd = fio::open_to_lock(path, &id);
        if (fd < 0 && nothing_to_lock(errno)) return -1;
        if (fd < 0) cannot(word, "lock", db, errno);
        take(fd, path, word, said);
        if (fio::still_leads(id, path)) return fd;
        fio::release(fd);
    }
}

}  // namespace

wait_and_lock::wait_and_lock(locks which, const char* word, const char* db) {
    bool said = false;
    if (which != locks::DATABASE) storage_room.workcopy_held = wc_ = lock_workcopy(word, said);
    if (which != locks::WORKCOPY) {
        dir_ = lock_directory(word, db, said);
        file_ = lock_file(word, db, said);
    }
}

wait_and_lock::~wait_and_lock() {
    fio::release(file_);
    fio::release(dir_);
    if (wc_ < 0) return;
    storage_room.workcopy_held = -1;
    fio::unlock(wc_);  // kept for the next operation: see storage_state::wc_kept
    storage_room.wc_kept = wc_;
}
