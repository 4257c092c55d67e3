// The working copy "test1.txt": which names lead to it, and its emptying that keeps a change.
//
// A change that a stop left in it is copied aside before it is emptied, never lost.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "storage/room.h"
#include "storage/storage.h"

bool is_working_copy(const char* name) {
    char path[fio::PATH_CAP];
    fio::disk_name(name, path, sizeof path);
    return fio::same_place(path, WORKCOPY);
}

namespace {

constexpr std::size_t BLOCK = 4096;  // how much of each file a comparison or copy holds

// Reads the next block of f; false when it cannot be read at all.
bool next_block(fio::stream* f, char* b, std::size_t& n) {
    n = fio::fread(b, 1, BLOCK, f);
    return f->err == 0;
}

// What this session last left in the working copy once its change was in the database
// (storage_room.spent) is spent, whatever the database holds since (an edit in place, another
// instance's change): nothing in it is unfinished.

// The length is counted as the bytes are read: a look at the file that fails changes nothing.
// FNV-1a's step taken a word at a time, its high half folded back each time so that every bit
// reaches every other: a fingerprint, not a defence against anyone who chooses the bytes. Four
// lanes take the words of each 32 bytes in turn, so that no step waits on the one before it
// (a multiplication's wait is most of a step's time), and are folded into one at the end.
fingerprint fingerprint_of(fio::stream* f) {
    constexpr std::uint64_t PRIME = 1099511628211u, BASIS = 14695981039346656037u;
    constexpr std::size_t LANES = 4, WORD = sizeof(std::uint64_t);
    static_assert(BLOCK % (LANES * WORD) == 0, "only the last block leaves words over");
    auto step = [](std::uint64_t& h, std::uint64_t w) {
        h = (h ^ w) * PRIME;
        h ^= h >> 32;
    };
    std::uint64_t lane[LANES] = {BASIS, BASIS ^ 1, BASIS ^ 2, BASIS ^ 3};
    fingerprint p{0, 0};
    fio::rewind(f);
    char b[BLOCK];
    std::size_t n = 1;
    while (n > 0) {
        if (!next_block(f, b, n)) return {};
        p.length += static_cast<long>(n);
        if (n < BLOCK) break;  // the last: its words over and its bytes go below
        for (std::size_t i = 0; i < n; i += LANES * WORD)
            for (std::size_t k = 0; k < LANES; ++k) {
                std::uint64_t w;
                std::memcpy(&w, b + i + k * WORD, WORD);
                step(lane[k], w);
            }
    }
    std::uint64_t h = lane[0];
    for (std::size_t k = 1; k < LANES; ++k) step(h, lane[k]);
    std::size_t i = 0;
    for (std::uint64_t w; i + WORD <= n; i += WORD) {
        std::memcpy(&w, b + i, WORD);
        step(h, w);
    }
    for (; i < n; ++i) h = (h ^ static_cast<unsigned char>(b[i])) * PRIME;
    p.hash = h;
    return p;
}

// True when the working copy holds nothing, or exactly this session's database, or what this
// session left there itself. The database is read through pf when the operation has it open.
bool is_spare(fio::stream* wc) {
    if (fio::length(wc) == 0) return true;
    if (storage_room.spent.length >= 0 && storage_room.spent.length == fio::length(wc)) {
        fingerprint p = fingerprint_of(wc);
        if (p.length == storage_room.spent.length && p.hash == storage_room.spent.hash) return true;
    }
    fio::stream* db = pf ? pf : fio::fopen(filename, "r+");
    if (!db) return false;  // no database to hold it: whatever test1.txt has is kept
    bool same = same_content(wc, db);
    if (db != pf) fio::fclose(db);
    return same;
}

// A free name "test1.txt.unfinished-YYYYMMDD-HHMMSS", or with "-2", "-3" ... when taken.
void keep_name(char* out, std::size_t cap, int k) {
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    if (k == 1)
        std::snprintf(out, cap, "%s.unfinished-%s", WORKCOPY, stamp);
    else
        std::snprintf(out, cap, "%s.unfinished-%s-%d", WORKCOPY, stamp, k);
}

[[noreturn]] void cannot_keep(const char* word, const char* verb, int err) {
    if (storage_room.keeping[0])
        fio::unlink(storage_room.keeping);  // the working copy itself is still whole
    storage_room.keeping[0] = '\0';
    fail_file(word, verb, "an unfinished change in test1.txt", fio::reason(err));
}

// Copies the working copy, whole and synced, to a name of its own before it is emptied. A copy
// rather than a rename: the working copy stays the file other instances wait to lock.
void keep_unfinished_copy(fio::stream* wc, const char* word) {
    held_signals held(storage_room.keeping);  // a crash removes the copy half made
    char kept[fio::PATH_CAP];
    fio::stream* out = nullptr;
    if (fio::mktemp_beside(WORKCOPY, out, storage_room.keeping, sizeof storage_room.keeping) !=
        fio::made::OK) {
        int e = errno;
        storage_room.keeping[0] = '\0';
        cannot_keep(word, "create a copy of", e);
    }
    fio::rewind(wc);
    char b[BLOCK];
    for (std::size_t n = 1; n > 0;) {
        if (!next_block(wc, b, n)) cannot_keep(word, "read", wc->err);
        if (fio::fwrite(b, 1, n, out) != n) cannot_keep(word, "write a copy of", out->err);
    }
    if (fio::flush(out) != 0) cannot_keep(word, "write a copy of", out->err);
    if (fio::fsync(out) != 0) cannot_keep(word, "sync a copy of", out->err);
    if (fio::fclose(out) != 0) cannot_keep(word, "close a copy of", out->err);
    for (int k = 1;; ++k) {
        keep_name(kept, sizeof kept, k);
        fio::moved m = fio::rename_new(storage_room.keeping, kept);
        if (m == fio::moved::OK) break;
        if (m == fio::moved::FAILED) cannot_keep(word, "name a copy of", errno);
    }
    storage_room.keeping[0] = '\0';  // it is the kept copy now
    if (fio::fsync_dir_of(kept) != 0) cannot_keep(word, "sync the directory of", errno);
    tell(moment::KEPT, kept);
}

}  // namespace

void workcopy_spent() {
    storage_room.spent = fingerprint_of(pf1);
    if (!storage_room.carrying) return;
    char name[fio::PATH_CAP];
    fio::disk_name(filename, name, sizeof name);
    std::snprintf(storage_room.where, sizeof storage_room.where, "%s holds the new content", name);
    storage_room.in_database = true;
    storage_room.carrying = nullptr;
}

void give_database_rights(int fd, const char* word) {
    char db[fio::PATH_CAP];
    fio::disk_name(filename, db, sizeof db);
    fio::fileinfo was = fio::stat(db);  // none there: what "w+" would give a new one
    fio::keep k = was.kept;
    // Only the permission bits, and always the owner's reading and writing: it is ours to fill.
    k.mode = (k.mode & 0777) | 0600;
    if (fio::give_group_and_mode(fd, k, was.exists) != 0)
        fail_file(word, "give the database's permissions to", WORKCOPY, fio::reason(errno));
}

const char* workcopy_failed(fio::stream* f) {
    if (!f || std::strcmp(f->name, WORKCOPY) != 0) return nullptr;
    if (storage_room.in_database) return storage_room.where;
    // Part of it may have reached the file: an empty working copy is no unfinished change.
    if (storage_room.carrying) fio::truncate(f);
    return storage_room.carrying;
}

void open_workcopy(const char* word, const char* undone) {
    storage_room.carrying = nullptr;
    storage_room.in_database = false;
    // The working copy only ever as a plain file here: a link would lead elsewhere. Under its
    // lock, on the lock's descriptor, which was opened the same way.
    pf1 = storage_room.workcopy_held >= 0 ? fio::borrow(storage_room.workcopy_held, WORKCOPY)
                                          : fio::fopen(WORKCOPY, "r+", false);
    bool made = !pf1 && errno == ENOENT;
    if (made) pf1 = fio::fopen(WORKCOPY, "w+", false);
    if (!pf1) fail_file(word, "open", WORKCOPY, fio::reason(errno));
    pf1->word = word;
    if (made) give_database_rights(pf1->fd, word);
    if (!is_spare(pf1)) keep_unfinished_copy(pf1, word);
    if (fio::truncate(pf1) != 0) fail_file(word, "open", WORKCOPY, fio::reason(pf1->err));
    storage_room.carrying = undone;
}

void keep_unfinished(const char* word) {
    // Not there, a link, not a file: nothing of ours to keep, and the emptying says the rest.
    fio::stream* wc = fio::fopen(WORKCOPY, "r+", false);
    if (!wc) return;
    wc->word = word;
    // Another instance holding it is in the middle of its own change: nothing is unfinished.
    // The lock is taken on the stream's own descriptor; the file may have changed until then,
    // so its length is asked again. One that went meanwhile holds nothing of ours.
    if (fio::lock(wc->fd, false) == fio::lock_result::TAKEN) {
        if (fio::still_names(wc->id, WORKCOPY)) {
            fio::relook(wc);
            if (!is_spare(wc)) {
                keep_unfinished_copy(wc, word);
                storage_room.spent =
                    fingerprint_of(wc);  // kept once: its emptying later need not keep it again
            }
        }
        // Let go before the close: a close that fails could leave the lock with us, and the
        // session's own operations would wait for it.
        fio::unlock(wc->fd);
    }
    fio::fclose(wc);  // only read
}
