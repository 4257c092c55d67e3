// The two whole-file transfers between the database and the working copy.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "storage/room.h"
#include "storage/storage.h"

void copyout(const char* word1, const char* word2) {
    open_workcopy(word1, undone::ADD);                  // adding is its only user
    if (!pf) pf = open_or_fail(filename, "r+", word2);  // adding may have it open already
    std::int16_t q = rdcount(pf);  // an empty file is the empty database: count 0
    wrcount(pf1, q);
    for (int i = 0; i < q; ++i) {
        take_or_fail(pf, i);
        wrrec(pf1, i);
    }
}

// ---- the rewrite ---------------------------------------------------------------------------
// The order of a rewrite, for an addition and a deletion alike. Each step holds whatever stops
// the program there (a failure, SIGKILL, a power cut), and each failure is said once: one
// failure word, one stderr line, status 1. What the line ends with tells where the records are.
//
//  1. The working copy is whole first: every write of it has returned success before the
//     temporary file is created and before the database is opened for writing. Should one fail,
//     the partial working copy is emptied and the database, not yet touched, keeps every byte;
//     the line ends "; the records typed were not added" ("; nothing was deleted"), after the
//     working copy's own word ("fack2" adding, "fack" deleting). The working copy is never
//     synced on the way to a rename: what a power cut can take is the database's old or new
//     content, which the rename and the syncs of 2 and 4 decide alone. So its bytes may reach
//     the disk late or never: it is emptied only where it holds bytes, and its descriptor stays
//     open from one operation to the next (locks.cpp), because on a file system that allocates
//     late, closing a file emptied and filled again starts its write, and the next emptying, or
//     the end's, waits for that write.
//  2. The database's name designates the whole old content until one rename gives it the whole
//     new content, never an empty or partial file: the new content is assembled in a temporary
//     file beside the database (one file system, one directory), written, given the old file's
//     owner and mode, synced and closed, then renamed over it. A failure anywhere from the first
//     look at the old file (its links, its mode) to the rename leaves the database old and the
//     line ends "; the whole new content is in test1.txt". Nothing is renamed over a file that
//     another program has put under the name since the change was read from it: the name is
//     looked at just before the rename, and the line then says "<name> was replaced by another
//     program; the change was not written", ending as before.
//  3. Where a rename cannot serve, the database itself is rewritten: where it has other hard
//     links, which would keep the old content; where its directory takes no new file, or
//     refuses us its name (a sticky one, for another's file); where the new copy could not be
//     given the old owner, group and mode (we are not root, and the file is another's, or of a
//     group we are not in), which a rename would take from it. That is done only once the
//     working copy is synced: the whole new content is then always in one of the two files,
//     and the file opened is checked to be the one read before it is emptied. A failure may
//     leave the database partial; the line ends as in 2, and the next session says where the
//     change is as soon as it opens the database.
//  4. After the rename (or the rewrite in place), the directory is synced so the rename
//     survives a power cut, and the caller closes the working copy; a failure of either ends
//     the line with "; <name> holds the new content".
//  5. A stream that failed is given up: never flushed or written again, at the exit or anywhere
//     else, so nothing is said twice and nothing is written after its failure.
//
// Only the temporary file is ever partial. Its name, ".<name>.equipdb-XXXXXX", tells a person
// what it is; every failure we live through removes it, so only a SIGKILL or a power cut can
// leave one behind, and it harms nothing. Every catchable signal that would end the program
// waits until the rewrite is over; only a crash ends it at once, and removes the temporary file
// first.
namespace {

// Steps 2 to 4: the new content is in the working copy until the database holds it.
[[noreturn]] void fail_rewrite(const char* verb, const char* reason) {
    if (storage_room.tmp[0]) fio::unlink(storage_room.tmp);
    storage_room.tmp[0] = '\0';
    char name[fio::PATH_CAP], then[fio::PATH_CAP + 32];
    fio::disk_name(filename, name, sizeof name);
    if (storage_room.replaced)
        std::snprintf(then, sizeof then, "%s holds the new content", name);
    else
        std::snprintf(then, sizeof then, "the whole new content is in %s", WORKCOPY);
    fail_file(storage_room.failword, verb, filename, reason, then);
}

[[noreturn]] void fail_rewrite(const char* verb, int err) { fail_rewrite(verb, fio::reason(err)); }

// Moves n bytes at `at` from the working copy to pf. A working copy that ends early has
// changed under us: nothing whole is left to write.
void copy_bytes(void* buf, std::size_t n, long at, const char* write_verb) {
    fio::fseek(pf1, at);
    fio::fseek(pf, at);
    if (fio::fread(buf, n, 1, pf1) != 1)
        fail_rewrite("read the working copy for",
                     pf1->err ? std::strerror(pf1->err) : "it ended early");
    if (fio::fwrite(buf, n, 1, pf) != 1) fail_rewrite(write_verb, pf->err);
}

// The working copy's count word, then that many records through st, every call checked.
void transfer(const char* write_verb) {
    std::int16_t q = 0;
    copy_bytes(&q, sizeof q, 0, write_verb);
    for (int i = 0; i < q; ++i)
        copy_bytes(&st, size, HEADER + static_cast<long>(size) * i, write_verb);
}

// Another program has put a file of its own under the name (step 2): it is left as it is.
[[noreturn]] void not_over_replacement() {
    if (storage_room.tmp[0]) fio::unlink(storage_room.tmp);
    storage_room.tmp[0] = '\0';
    leave_replacement(storage_room.failword, true);
}

void in_place() {
    // The database is about to be emptied: the working copy must be on disk first.
    if (fio::fsync(pf1) != 0) fail_rewrite("sync the working copy for", pf1->err);
    // Through any link, as the name was always opened; opened before it is emptied, so that a
    // file another program put there is not, and without asking to create a file that is there
    // (a sticky directory refuses that for another's file). One that has gone is made anew.
    pf = fio::fopen(filename, "r+");
    if (pf && pf->id != storage_room.from) not_over_replacement();
    if (!pf && errno == ENOENT) pf = fio::fopen(filename, "w+");
    if (!pf) fail_rewrite("open", errno);
    if (fio::truncate(pf) != 0) fail_rewrite("open", pf->err);
    pf->word = storage_room.failword;
    transfer("write");
    if (fio::flush(pf) != 0) fail_rewrite("write", pf->err);
    if (fio::fsync(pf) != 0) fail_rewrite("sync", pf->err);  // on disk before the menu comes back
    fio::stream* f = pf;
    pf = nullptr;
    if (fio::fclose(f) != 0) fail_rewrite("close", f->err);
    storage_room.replaced = true;
}

// The new copy may not take the name after all (step 3): it goes, and the database is rewritten
// in place.
void instead_in_place() {
    fio::unlink(storage_room.tmp);
    storage_room.tmp[0] = '\0';
    fio::fclose(pf);  // never to be read: what it holds back may as well go
    pf = nullptr;
    in_place();
}

void by_rename(const char* target, const fio::fileinfo& was) {
    // Beside the database, so the rename stays within one file system and one directory.
    fio::made m = fio::mktemp_beside(target, pf, storage_room.tmp, sizeof storage_room.tmp);
    if (m != fio::made::OK) {
        int e = errno;
        storage_room.tmp[0] = '\0';  // nothing was created: nothing of ours to remove
        if (m == fio::made::REFUSED) return in_place();
        fail_rewrite("create a new copy beside", e);
    }
    pf->word = storage_room.failword;
    transfer("write the new copy of");
    // Written out before the owner and the mode are given: a write by anyone but root clears the
    // set-user-id bit, and would leave the copy without the mode it was checked to carry.
    if (fio::flush(pf) != 0) fail_rewrite("write the new copy of", pf->err);
    // The owner before the mode: a change of owner clears the set-id bits.
    if (was.exists && fio::give_owner(pf, was.kept) != 0)
        fail_rewrite("give the owner to the new copy of", pf->err);
    if (fio::give_mode(pf, was.kept) != 0)
        fail_rewrite("give the permissions to the new copy of", pf->err);
    // Only a copy that carries them may take the name (step 3).
    if (was.exists) {
        int c = fio::carries(pf, was.kept);
        if (c < 0) fail_rewrite("look at the new copy of", pf->err);
        if (c == 0) return instead_in_place();
    }
    // Content and metadata on disk before the name points at them.
    if (fio::fsync(pf) != 0) fail_rewrite("sync the new copy of", pf->err);
    fio::stream* f = pf;
    pf = nullptr;
    if (fio::fclose(f) != 0)
        fail_rewrite("close the new copy of", f->err);  // a late write error shows here
    fio::fileinfo now = fio::stat(target);
    if (now.err) fail_rewrite("look at", now.err);
    if (now.exists && now.id != storage_room.from) not_over_replacement();
    if (fio::rename(storage_room.tmp, target) != 0) {
        // A sticky directory lets only the database's owner (or its own) replace it.
        if (errno == EPERM || errno == EACCES) return instead_in_place();
        fail_rewrite("rename the new copy over", errno);
    }
    storage_room.tmp[0] = '\0';  // it is the database now
    storage_room.replaced = true;
    // The rename itself on disk. Should this fail, the database already holds the new content,
    // which may not survive a power cut: that is reported like any other failure.
    if (fio::fsync_dir_of(target) != 0) fail_rewrite("sync the directory of", errno);
}

}  // namespace

void copyback(const char* w) {
    flush_or_fail(pf1);  // step 1
    // Nothing to write when the working copy is the database already, byte for byte (nothing
    // was added, nothing deleted): the database keeps its file, and no fsync is spent.
    bool idle = same_content(pf1, pf);
    storage_room.from = pf->id;
    // The old database was only read: a failure to close it loses nothing.
    fio::fclose(pf);
    pf = nullptr;
    if (idle) return workcopy_spent();
    before_change();
    held_signals held(storage_room.tmp);  // a crash removes the temporary file
    storage_room.failword = w;
    storage_room.tmp[0] = '\0';
    storage_room.replaced = false;
    char disk[fio::PATH_CAP], target[fio::PATH_CAP];
    fio::disk_name(filename, disk, sizeof disk);
    // A link stays a link: the file it points to is the one replaced.
    if (!fio::resolve(disk, target, sizeof target)) fail_rewrite("follow the links of", errno);
    // A database that vanished is made anew, with what "w+" would have given it; one that is
    // there but cannot be looked at is not rewritten, for its mode and owner would be lost.
    fio::fileinfo was = fio::stat(target);
    if (was.err) fail_rewrite("look at", was.err);
    if (was.exists && !was.regular) fail_rewrite("open", fio::NOT_REGULAR);
    if (was.other_links)
        in_place();  // a rename would leave the other names on the old content
    else
        by_rename(target, was);
    workcopy_spent();
}
