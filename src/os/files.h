// File streams: the few stream calls the program is written against, over POSIX descriptors.
//
// Every system call of the file layer goes through one seam, so a test can make the N-th call of
// a kind fail (`inject`) and count the calls (`calls`). Each call reports its result and keeps
// the errno of a failure in the stream (`err`), captured at once.
//
// A stream holds one block of its file in memory, so that a whole database (at most 32,866
// bytes) is read in one call and written in one call; a larger file passes through the block
// piece by piece, so memory stays flat. Writes wait in the block until it must move, or until
// the stream is flushed, synced or closed (storage flushes its streams before the program waits
// for input and before it ends on its own). A `direct` stream writes the bytes it is asked to at
// once, and reads through the block like any other. Nothing here knows records or failure words:
// that is the storage room's business; a stream only carries the word its opener gave it
// (`word`), unread here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fio {

// The longest path the file layer takes, its terminating NUL included.
inline constexpr std::size_t PATH_CAP = 4096;
// The longest name a stream remembers for its messages (a database name is far shorter).
inline constexpr std::size_t NAME_CAP = 64;

// Which file a name or a stream leads to: every name of one file gives the same.
struct identity {
    std::uint64_t dev = 0, ino = 0;
    bool operator==(const identity&) const = default;
};

// ---- streams -------------------------------------------------------------------------------
// The block a stream holds: room for the largest database there can be (2 + 104 * 316 bytes).
inline constexpr std::size_t BLOCK = 36 * 1024;

struct stream {
    int fd = -1;
    long pos = 0;              // where the next read or write happens
    int err = 0;               // errno of the last failed call on this stream, 0 when none
    const char* word = "";     // its opener's failure word, kept for it; never read here
    char name[NAME_CAP] = {};  // the name as the dialogue knows it (CP866), for messages
    bool direct = false;       // each write goes to the file at once
    bool lost = false;         // waiting writes failed: every later flush fails too
    identity id;               // the file opened (by fopen), whatever its name leads to since
    // The file's length, what waits included, as the stream knows it: from its look at the file
    // when opened, its own writes and truncation, and a read that met the end; -1 when unknown.
    // The files the program changes are its own while it has them open (the locks), so no
    // further look is needed.
    long size = -1;
    bool borrowed = false;  // the descriptor is another's (a lock's): closing leaves it open
    // The block: bytes [at, at + held) of the file; those in [dirty, dirty_end) not yet written.
    char* block = nullptr;
    long at = 0;
    std::size_t held = 0, dirty = 0, dirty_end = 0;
};

// What a failure of the file layer's own is reported with, beside the system's errno values:
// the name leads to something that is not a plain file (a device, a FIFO, a socket, a link
// where none may be).
inline constexpr int NOT_REGULAR = -1;
const char* reason(int err);  // "not a regular file", or the system's text for an errno

// "r": the file must exist; read only (a file we may not write can still be read).
// "r+": the file must exist; read and write, contents kept.
// "w+": created, or truncated to zero length; read and write.
// Binary: bytes go in and out untouched. The name is CP866; on disk it is the locale's form.
// Only a regular file is opened: anything else is refused with NOT_REGULAR before it is
// truncated, and a FIFO is never waited on. With `links` false the name itself may not be a
// symbolic link. Returns null on failure, with errno set (EISDIR for a directory).
stream* fopen(const char* name, const char* mode, bool links = true);
// A stream over a descriptor open for reading and writing that its holder keeps (a lock's):
// closing the stream leaves the descriptor open. Null when it is no regular file, with errno set.
stream* borrow(int fd, const char* name);
int fclose(stream* f);  // flushes, then closes; 0, or -1 with err set (the descriptor is gone)
// Closes without writing what waits: for a stream given up after a failure, which must never be
// written again. A closed or null stream is left alone.
void abandon(stream* f);
void rewind(stream* f);
int fseek(stream* f, long offset);  // from the start; 0 or -1
// Like the C calls: the number of whole items moved. A short count with err == 0 is the end of
// the file (reads only); with err != 0 the call failed.
std::size_t fread(void* buf, std::size_t size, std::size_t n, stream* f);
std::size_t fwrite(const void* buf, std::size_t size, std::size_t n, stream* f);
int flush(stream* f);     // writes what waits in the block; 0, or -1 (then for good) with err
int fsync(stream* f);     // flush, then to disk; 0, or -1 with err set
long length(stream* f);   // the file's size, what waits included; -1 with err set
void relook(stream* f);   // the file may have changed since it was opened: length asks again
int truncate(stream* f);  // empties the file, as "w+" would have; 0, or -1 with err set

// ---- whole files, for the safe rewrite -----------------------------------------------------
// These take paths in the locale's form (see `disk_name`).

// What a rewrite carries over from the old file to the new one: its permission bits and owner,
// opaque to the caller.
struct keep {
    std::uint32_t mode = 0, uid = 0, gid = 0;
};

struct fileinfo {
    int err = 0;  // why the file could not be looked at (0 also when it is missing)
    bool exists = false;
    bool regular = false;      // a plain file, not a device, FIFO, socket or directory
    bool other_links = false;  // more than one name leads to the file
    keep kept;                 // for a missing file: what "w+" would give a new one
    identity id;
};
fileinfo stat(const char* path);  // follows symbolic links
// True when both paths lead to one existing file.
bool same_file(const char* a, const char* b);
// True when both paths lead to one place, after their links: the same file, or the same name in
// the same directory where no file is yet (a link to "test1.txt" before it exists).
bool same_place(const char* a, const char* b);
// The path a name designates after following symbolic links to the final file (the link's
// target may not exist yet only when the name itself does not). False on failure.
bool resolve(const char* path, char* out, std::size_t cap);

// Creates "<dir>/.<base>.equipdb-XXXXXX" beside `path` and opens it on `f`, with its path in
// `out`. REFUSED: the directory takes no new file from us (it may still let the file itself be
// written); FAILED: any other failure, with errno set.
enum class made { OK, REFUSED, FAILED };
made mktemp_beside(const char* path, stream*& f, char* out, std::size_t cap);
// Gives the new file the old one's owner and group; only root may give a file away, so that
// refusal is no failure (0). -1 with err set otherwise.
int give_owner(stream* f, const keep& k);
int give_mode(stream* f, const keep& k);  // the permission bits; 0 or -1
// 1 when the file has exactly that owner, group and permission bits, 0 when it has not (what
// give_owner could not give); -1 with err set when it cannot be looked at.
int carries(stream* f, const keep& k);
int rename(const char* from, const char* to);
// Renames only when `to` does not exist yet: TAKEN when it does.
enum class moved { OK, TAKEN, FAILED };
moved rename_new(const char* from, const char* to);
int unlink(const char* path);
int fsync_dir_of(const char* path);  // makes a rename in that directory durable

// ---- advisory locks between instances -----------------------------------------------------
// A lock is a descriptor holding flock(LOCK_EX) on a file or directory; the kernel drops it when
// the descriptor is closed or the program ends, so no lock file is left behind.
// Opens a file to lock it: created empty if missing (`created` then says so, and it is made
// 0600 until its maker gives it more), a regular file, never through a link. An existing file is
// opened without asking to create it, so a sticky directory's protection of others' files does
// not refuse it.
// `id`, when given, receives which file was opened.
int open_lockable(const char* path, bool& created, identity* id = nullptr);
// Opens the file a path leads to, after its links, only to lock it: read-only, a regular file.
// -1 with errno set (ENOENT: no file there; NOT_REGULAR).
int open_to_lock(const char* path, identity* id = nullptr);
// Gives a file the permission bits of `k` whatever the umask, and with `group` its group too
// where we may (only root or a member may give a group: a refusal is no failure). 0, or -1 with
// errno set.
int give_group_and_mode(int fd, const keep& k, bool group);
// Opens the directory the file `path` leads to lies in, after its links (the file itself may not
// exist yet).
int open_dir_of(const char* path);
enum class lock_result { TAKEN, BUSY, FAILED };
lock_result lock(int fd, bool wait);  // BUSY only when `wait` is false
// The name still leads to the file held (as its open said, which its lock does not change).
bool still_names(const identity& held, const char* path);
bool still_leads(const identity& held, const char* path);  // likewise, after the name's links
void unlock(int fd);    // lets go of the lock, keeping the descriptor
void release(int& fd);  // closes, and so unlocks; -1 stays -1

// The disk form of a CP866 name: the same bytes, or UTF-8 in a UTF-8 locale.
void disk_name(const char* cp866_name, char* out, std::size_t cap);

// ---- the seam ------------------------------------------------------------------------------
// clang-format off
enum class call {
    open, close, read, write, fsync, stat, readlink, rename, unlink, chmod, chown, mkstemp,
    umask, truncate, flock, link,
    any  // every call through the seam
};
// clang-format on

// Makes the n-th call of kind `which` from now on (n = 1: the next one) fail with `error`.
// `call::any` counts every call through the seam.
void inject(call which, long n, int error);
// From now on every read (or write) of kind `which` moves at most `most` bytes and says so, as a
// system call may; `call::any` shortens both, 0 ends it, as clear_injection does.
void shorten(call which, std::size_t most);
void clear_injection();
// How many calls of a kind have gone through the seam since the last reset (for tests).
long calls(call which);
void reset_counts();
void reset_seam();  // for tests: nothing injected, nothing shortened, every count at zero

}  // namespace fio
