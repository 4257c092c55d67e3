/*
 * Keeps a small table of unbuffered streams over POSIX descriptors, with the path operations
 * needed to replace a file. Opening turns the name into its disk form, gets a descriptor and
 * claims a free slot; reads and writes then go by the slot's own position, not the kernel's, and
 * closing frees the slot. Calls that pass through the injection check are counted, and a chosen
 * one can be turned into a failure, which then travels the same path as a real error, through
 * errno or the stream's `err`. The table, the counters and the armed failure are state shared by
 * all these functions.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/text.h"

namespace fio {
namespace {

// ---- the seam: every system call of this file passes here ----------------------------------
constexpr int NCALLS = static_cast<int>(call::any) + 1;
// One slot per kind of call. The last, for `call::any`, holds the total, so it must stay the last
// enumerator.
long counts[NCALLS];
call inj_which = call::any;
long inj_left = 0;  // 0: nothing injected
int inj_errno = 0;

// True when this call is the one a test asked to fail; errno is then set.
bool injected(call c) {
    // Counted before the decision, so a call made to fail counts too. After inject(call::write, 3,
    // ENOSPC) two writes pass, taking inj_left to 2 and 1; the third takes it to 0 and fails with
    // ENOSPC. Zero also means disarmed, so the fourth write goes through.
    ++counts[static_cast<int>(c)];
    ++counts[static_cast<int>(call::any)];
    if (inj_left == 0 || (inj_which != call::any && inj_which != c)) return false;
    if (--inj_left != 0) return false;
    errno = inj_errno;
    return true;
}

int sys_open(const char* p, int flags, mode_t m) { return injected(call::open) ? -1 : ::open(p, flags, m); }
int sys_close(int fd) {
    // The descriptor is really closed even when failure is reported, so an injected error leaks
    // nothing.
    if (injected(call::close)) { ::close(fd); return -1; }
    return ::close(fd);
}
ssize_t sys_pread(int fd, void* b, size_t n, off_t at) { return injected(call::read) ? -1 : ::pread(fd, b, n, at); }
ssize_t sys_pwrite(int fd, const void* b, size_t n, off_t at) {
    return injected(call::write) ? -1 : ::pwrite(fd, b, n, at);
}
int sys_fsync(int fd) { return injected(call::fsync) ? -1 : ::fsync(fd); }

// Four streams are all the program ever holds open at once (database, working copy, temp).
constexpr int NSTREAMS = 4;
stream streams[NSTREAMS];

// Finds a free slot, marked by a negative fd, but does not reserve it: it stays free until adopt()
// stores a descriptor there.
stream* take_slot() {
    for (auto& s : streams)
        if (s.fd < 0) return &s;
    errno = EMFILE;
    return nullptr;
}

// Takes ownership of `fd`: with no slot left it is closed here, so callers need no cleanup.
// Resetting the whole slot drops the position, error and word of its previous user.
stream* adopt(int fd, const char* name) {
    stream* f = take_slot();
    if (!f) { ::close(fd); return nullptr; }
    *f = stream{};
    f->fd = fd;
    std::strncpy(f->name, name, sizeof f->name - 1);
    return f;
}

}  // namespace

// ---- streams -------------------------------------------------------------------------------
stream* fopen(const char* name, const char* mode) {
    int flags = O_RDWR | O_CLOEXEC;
    if (std::strcmp(mode, "w+") == 0) flags |= O_CREAT | O_TRUNC;
    else if (std::strcmp(mode, "r+") != 0) { errno = EINVAL; return nullptr; }
    // Checked before the open, because "w+" would already have emptied the file by the time
    // adopt() found the table full.
    if (!take_slot()) return nullptr;
    char path[PATH_MAX];
    disk_name(name, path, sizeof path);
    int fd = sys_open(path, flags, 0666);
    if (fd < 0) return nullptr;
    struct stat sb;
    if (::fstat(fd, &sb) == 0 && S_ISDIR(sb.st_mode)) {  // a directory is no database
        ::close(fd);
        errno = EISDIR;
        return nullptr;
    }
    return adopt(fd, name);
}

int fclose(stream* f) {
    if (!f || f->fd < 0) return 0;
    int rc = sys_close(f->fd);
    if (rc < 0) f->err = errno;
    // The slot is freed even when the close failed, so a second fclose() returns 0 and does
    // nothing. `err` stays readable until the slot is used again.
    f->fd = -1;
    return rc;
}

void rewind(stream* f) { f->pos = 0; }

// Makes no system call: the offset is used by the next read or write. A negative offset leaves the
// position unchanged.
int fseek(stream* f, long offset) {
    if (offset < 0) { f->err = EINVAL; return -1; }
    f->pos = offset;
    return 0;
}

std::size_t fread(void* buf, std::size_t size, std::size_t n, stream* f) {
    std::size_t want = size * n, got = 0;
    auto* p = static_cast<char*>(buf);
    // A single pread may return less than asked, so it repeats until all is read, the file ends or
    // an error comes.
    while (got < want) {
        ssize_t r = sys_pread(f->fd, p + got, want - got, f->pos);
        if (r < 0) {
            if (errno == EINTR) continue;
            f->err = errno;
            break;
        }
        if (r == 0) break;  // end of file
        got += static_cast<std::size_t>(r);
        f->pos += r;
    }
    // Whole items only, though `pos` has moved by every byte: with size 12 and 30 bytes left, this
    // returns 2 and the position is 30 further on.
    return size ? got / size : 0;
}

std::size_t fwrite(const void* buf, std::size_t size, std::size_t n, stream* f) {
    std::size_t want = size * n, put = 0;
    auto* p = static_cast<const char*>(buf);
    while (put < want) {
        ssize_t r = sys_pwrite(f->fd, p + put, want - put, f->pos);
        if (r < 0) {
            if (errno == EINTR) continue;
            f->err = errno;
            break;
        }
        put += static_cast<std::size_t>(r);
        f->pos += r;
    }
    return size ? put / size : 0;
}

int fsync(stream* f) {
    if (sys_fsync(f->fd) == 0) return 0;
    f->err = errno;
    return -1;
}

long length(stream* f) {
    struct stat sb;
    if (injected(call::stat) || ::fstat(f->fd, &sb) != 0) { f->err = errno; return -1; }
    return static_cast<long>(sb.st_size);
}

// ---- whole-file operations -----------------------------------------------------------------
fileinfo stat(const char* path) {
    fileinfo fi;
    struct stat sb;
    // Any failure, not just a missing file, comes back as exists == false.
    if (injected(call::stat) || ::stat(path, &sb) != 0) return fi;
    fi.exists = true;
    fi.regular = S_ISREG(sb.st_mode);
    fi.dev = sb.st_dev;
    fi.ino = sb.st_ino;
    // Drops the file type and keeps the permission, setuid, setgid and sticky bits: 0100644
    // becomes 0644.
    fi.mode = sb.st_mode & 07777;
    fi.uid = sb.st_uid;
    fi.gid = sb.st_gid;
    fi.nlink = sb.st_nlink;
    fi.bytes = sb.st_size;
    return fi;
}

bool resolve(const char* path, char* out, std::size_t cap) {
    char cur[PATH_MAX];
    if (std::strlen(path) >= sizeof cur) return false;
    std::strcpy(cur, path);
    // Follow links one hop at a time, so a link to a file that does not exist yet still
    // resolves to where that file will be.
    for (int hops = 0; hops < 40; ++hops) {
        char target[PATH_MAX];
        ssize_t r = ::readlink(cur, target, sizeof target - 1);
        if (r < 0) {
            // EINVAL means `cur` is not a link and ENOENT that nothing is there yet; either way
            // the chain ends here.
            if (errno != EINVAL && errno != ENOENT) return false;
            if (std::strlen(cur) >= cap) return false;
            std::strcpy(out, cur);
            return true;
        }
        target[r] = '\0';
        if (target[0] == '/') {
            std::strcpy(cur, target);
        } else {  // relative to the link's own directory
            // dirname() may change its argument, and `cur` is about to be overwritten, so it works
            // on a copy. A link "data" to "db/real" gives "./db/real".
            char dir[PATH_MAX];
            std::strcpy(dir, cur);
            char* d = ::dirname(dir);
            if (std::snprintf(cur, sizeof cur, "%s/%s", d, target) >= static_cast<int>(sizeof cur))
                return false;
        }
    }
    // Forty links without reaching an end are taken as a loop.
    errno = ELOOP;
    return false;
}

// The file lies in the same directory as `path` because rename() cannot cross file systems. For
// "data/eq.db" the template is "data/.eq.db.equipdb-XXXXXX", whose X's mkostemp replaces in `out`.
stream* mktemp_beside(const char* path, char* out, std::size_t cap) {
    char a[PATH_MAX], b[PATH_MAX];
    std::strncpy(a, path, sizeof a - 1);
    a[sizeof a - 1] = '\0';
    std::strcpy(b, a);
    const char* dir = ::dirname(a);
    const char* base = ::basename(b);
    if (std::snprintf(out, cap, "%s/.%s.equipdb-XXXXXX", dir, base) >= static_cast<int>(cap)) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    // Checked before the file is created, so a full table leaves no stray file behind.
    if (!take_slot()) return nullptr;
    int fd = injected(call::mkstemp) ? -1 : ::mkostemp(out, O_CLOEXEC);
    if (fd < 0) return nullptr;
    return adopt(fd, base);
}

int fchmod(stream* f, mode_t mode) {
    if (injected(call::chmod) || ::fchmod(f->fd, mode) != 0) { f->err = errno; return -1; }
    return 0;
}

int fchown(stream* f, uid_t uid, gid_t gid) {
    if (injected(call::chown) || ::fchown(f->fd, uid, gid) != 0) { f->err = errno; return -1; }
    return 0;
}

int rename(const char* from, const char* to) {
    return injected(call::rename) ? -1 : ::rename(from, to);
}

int unlink(const char* path) { return injected(call::unlink) ? -1 : ::unlink(path); }

int fsync_dir_of(const char* path) {
    char a[PATH_MAX];
    std::strncpy(a, path, sizeof a - 1);
    a[sizeof a - 1] = '\0';
    int fd = sys_open(::dirname(a), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return -1;
    int rc = sys_fsync(fd);
    // The close may overwrite errno, so the value left by fsync is kept across it.
    int e = errno;
    ::close(fd);
    errno = e;
    return rc;
}

mode_t new_file_mode() {
    mode_t m = ::umask(0);  // the umask can only be read by setting it
    ::umask(m);
    // A umask of 022 gives 0644.
    return 0666 & ~m;
}

void disk_name(const char* cp866_name, char* out, std::size_t cap) {
    text::to_locale(cp866_name, std::strlen(cp866_name), out, cap);
}

// ---- the seam ------------------------------------------------------------------------------
void inject(call which, long n, int error) {
    inj_which = which;
    inj_left = n;
    inj_errno = error;
}

// The kind and errno can stay, since injected() tests for a zero count first.
void clear_injection() { inj_left = 0; }

long calls(call which) { return counts[static_cast<int>(which)]; }

void reset_counts() {
    for (auto& c : counts) c = 0;
}

}  // namespace fio
