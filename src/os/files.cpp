// The file layer over POSIX descriptors: streams, whole-file calls for the rewrite, the seam.
#include "os/files.h"

#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "text/text.h"

static_assert(fio::PATH_CAP >= PATH_MAX, "a path the system takes must fit");

namespace fio {
namespace {

// ---- the room's state ----------------------------------------------------------------------
constexpr int NCALLS = static_cast<int>(call::any) + 1;
// The program holds at most four files open at once: the database, the working copy, a second
// look at the database while the working copy is compared with it, and a temporary file (of a
// rewrite, or of a kept working copy). Two spare slots keep a stray open from failing.
constexpr int NSTREAMS = 6;

// All the file layer remembers, in one place: what the seam counts and is told to do, and the
// stream slots. A test resets the seam's part with reset_seam().
struct room_state {
    long counts[NCALLS] = {};
    call inj_which = call::any;
    long inj_left = 0;  // 0: nothing injected
    int inj_errno = 0;
    call short_which = call::any;
    std::size_t short_most = 0;  // 0: every read and write moves all it may
    stream streams[NSTREAMS];
};
room_state room;  // written by the seam's calls and by opening and closing streams
// Each slot's block, apart from the rest: all zero, it takes no room in the program file and a
// page is touched only when it is used, which inside the struct (whose slots start at fd -1)
// it would not be.
char blocks[NSTREAMS][BLOCK];

// What a look at a file tells: which file it is, its kind and rights, its length.
struct status {
    identity id;
    mode_t mode = 0;
    nlink_t nlink = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    long size = 0;
};

// ---- the seam: every system call of this file passes here ----------------------------------

// True when this call is the one a test asked to fail; errno is then set.
bool injected(call c) {
    ++room.counts[static_cast<int>(c)];
    ++room.counts[static_cast<int>(call::any)];
    if (room.inj_left == 0 || (room.inj_which != call::any && room.inj_which != c)) return false;
    if (--room.inj_left != 0) return false;
    errno = room.inj_errno;
    return true;
}

// How many of n bytes a read or write may move: all of them, unless a test shortened that kind.
std::size_t cut(call c, std::size_t n) {
    bool shortened =
        room.short_most > 0 && (room.short_which == call::any || room.short_which == c);
    return shortened && n > room.short_most ? room.short_most : n;
}

// One wrapper per system call, all of one form: the seam first, then the call itself. Calls
// that a signal may interrupt before they did anything are simply made again; close and fsync
// never are (a close has released the descriptor either way, and a failed fsync has failed).
template <class F>
auto again(call c, F f) {
    for (;;) {
        if (injected(c)) {
            if (errno == EINTR) continue;  // an injected interruption is retried like a real one
            return decltype(f())(-1);
        }
        auto r = f();
        if (r < 0 && errno == EINTR) continue;
        return r;
    }
}

// A file never takes the number of a standard descriptor: the dialogue, or a message, would be
// written into it. The program opens any it was started without on /dev/null first, so this
// refusal only guards against a descriptor closed since.
int not_standard(int fd) {
    if (fd < 0 || fd > 2) return fd;
    ::close(fd);
    errno = EBADF;
    return -1;
}

namespace sys {
int open(const char* p, int flags, mode_t m) {
    return not_standard(again(call::open, [&] { return ::open(p, flags, m); }));
}
// An injected failure still closes: a close that fails has released the descriptor all the same.
int close(int fd) {
    if (injected(call::close)) {
        ::close(fd);
        return -1;
    }
    return ::close(fd);
}
ssize_t pread(int fd, void* b, size_t n, off_t at) {
    return again(call::read, [&] { return ::pread(fd, b, cut(call::read, n), at); });
}
ssize_t pwrite(int fd, const void* b, size_t n, off_t at) {
    return again(call::write, [&] { return ::pwrite(fd, b, cut(call::write, n), at); });
}
int fsync(int fd) { return injected(call::fsync) ? -1 : ::fsync(fd); }
// A look at a file asks only for what the program uses, never its times. A file whose times
// were looked at has each later change stamped to the nanosecond, so each write changes its
// inode; unasked, its times move once a tick of the clock, so an edit's records written one
// after another change the inode once, not once each, and a sync has less to write.
constexpr unsigned ASKED =
    STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_GID | STATX_INO | STATX_SIZE;

int look(int dir, const char* p, int flags, status* s) {
    struct statx x;
    int r = ::statx(dir, p, flags, ASKED, &x);
    if (r == 0 && (x.stx_mask & ASKED) == ASKED) {
        *s = {{makedev(x.stx_dev_major, x.stx_dev_minor), x.stx_ino},
              x.stx_mode,
              x.stx_nlink,
              x.stx_uid,
              x.stx_gid,
              static_cast<long>(x.stx_size)};
        return 0;
    }
    // A filter that refuses statx (some sandboxes do), or a file system that cannot say all of
    // it: the plain look.
    if (r != 0 && errno != ENOSYS && errno != EPERM) return -1;
    struct stat b;
    if (::fstatat(dir, p, &b, flags) != 0) return -1;
    *s = {{static_cast<std::uint64_t>(b.st_dev), static_cast<std::uint64_t>(b.st_ino)},
          b.st_mode,
          b.st_nlink,
          b.st_uid,
          b.st_gid,
          static_cast<long>(b.st_size)};
    return 0;
}
int fstat(int fd, status* s) {
    return again(call::stat, [&] { return look(fd, "", AT_EMPTY_PATH, s); });
}
int stat(const char* p, status* s) {
    return again(call::stat, [&] { return look(AT_FDCWD, p, 0, s); });
}
int lstat(const char* p, status* s) {
    return again(call::stat, [&] { return look(AT_FDCWD, p, AT_SYMLINK_NOFOLLOW, s); });
}
ssize_t readlink(const char* p, char* b, size_t n) {
    return again(call::readlink, [&] { return ::readlink(p, b, n); });
}
int rename(const char* a, const char* b) {
    return again(call::rename, [&] { return ::rename(a, b); });
}
// Renames only onto a free name; where the file system cannot say so, a link and an unlink do.
int rename_new(const char* a, const char* b) {
    int r = again(call::rename,
                  [&] { return ::renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_NOREPLACE); });
    if (r == 0 || errno != EINVAL) return r;
    if (again(call::link, [&] { return ::link(a, b); }) != 0) return -1;
    return again(call::unlink, [&] { return ::unlink(a); });
}
int unlink(const char* p) {
    return again(call::unlink, [&] { return ::unlink(p); });
}
int fchmod(int fd, mode_t m) {
    return again(call::chmod, [&] { return ::fchmod(fd, m); });
}
int fchown(int fd, uid_t u, gid_t g) {
    return again(call::chown, [&] { return ::fchown(fd, u, g); });
}
int mkostemp(char* tmpl, int flags) {
    int fd = again(call::mkstemp, [&] { return ::mkostemp(tmpl, flags); });
    if (fd >= 0 && fd <= 2) ::unlink(tmpl);  // refused: the file it made is ours to remove
    return not_standard(fd);
}
int ftruncate(int fd, off_t n) {
    return again(call::truncate, [&] { return ::ftruncate(fd, n); });
}
int flock(int fd, int op) {
    return again(call::flock, [&] { return ::flock(fd, op); });
}
// The umask can only be read by setting it; it cannot fail, so the seam only counts it.
mode_t umask(mode_t m) {
    injected(call::umask);
    return ::umask(m);
}
}  // namespace sys

// What "w+" asks for a new file; the umask takes its share.
constexpr mode_t CREATE_MODE = 0666;
// Links followed before a name counts as a loop, as the system's own limit does.
constexpr int MAX_HOPS = 40;

stream* take_slot() {
    for (auto& s : room.streams)
        if (s.fd < 0) return &s;
    errno = EMFILE;
    return nullptr;
}

stream* adopt(int fd, const char* name) {
    stream* f = take_slot();
    if (!f) {
        sys::close(fd);
        return nullptr;
    }
    *f = stream{};
    f->fd = fd;
    f->block = blocks[f - room.streams];
    std::strncpy(f->name, name, sizeof f->name - 1);
    return f;
}

// Copies a path, so the splitting calls may write into it.
bool copy_path(const char* path, char* out) {
    if (std::strlen(path) >= PATH_CAP) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::strcpy(out, path);
    return true;
}

// An open file is a regular one (which one in `id`, how long in `size`); otherwise errno says
// what it is (EISDIR, NOT_REGULAR).
bool plain_file(int fd, identity* id = nullptr, long* size = nullptr) {
    status sb;
    if (sys::fstat(fd, &sb) != 0) return false;
    if (id) *id = sb.id;
    if (size) *size = sb.size;
    if (S_ISREG(sb.mode)) return true;
    errno = S_ISDIR(sb.mode) ? EISDIR : NOT_REGULAR;
    return false;
}

// Closes a descriptor that is of no use after all, keeping the errno that said why; -1.
int drop(int fd) {
    int e = errno;
    sys::close(fd);
    errno = e;
    return -1;
}

}  // namespace

// ---- streams -------------------------------------------------------------------------------
const char* reason(int err) {
    return err == NOT_REGULAR ? "not a regular file" : std::strerror(err);
}

stream* fopen(const char* name, const char* mode, bool links) {
    bool create = std::strcmp(mode, "w+") == 0, readonly = std::strcmp(mode, "r") == 0;
    if (!create && !readonly && std::strcmp(mode, "r+") != 0) {
        errno = EINVAL;
        return nullptr;
    }
    if (!take_slot()) return nullptr;
    char path[PATH_CAP];
    disk_name(name, path, sizeof path);
    // Never blocking, so a FIFO cannot hold us; truncated only once it is known to be a file.
    int flags = (readonly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK | (create ? O_CREAT : 0) |
                (links ? 0 : O_NOFOLLOW);
    int fd = sys::open(path, flags, CREATE_MODE);
    if (fd < 0) {
        if (!links && errno == ELOOP) errno = NOT_REGULAR;  // the name is a link
        status sb;
        if (errno == ENXIO && sys::stat(path, &sb) == 0) errno = NOT_REGULAR;  // a socket
        return nullptr;
    }
    // O_NONBLOCK means nothing to a regular file's reads and writes: it may stay set. An empty
    // file is what "w+" makes already: it is not truncated again.
    identity id;
    long size = 0;
    if (!plain_file(fd, &id, &size) || (create && size > 0 && sys::ftruncate(fd, 0) != 0)) {
        drop(fd);
        return nullptr;
    }
    stream* f = adopt(fd, name);
    if (f) {
        f->id = id;
        f->size = create ? 0 : size;
    }
    return f;
}

stream* borrow(int fd, const char* name) {
    if (!take_slot()) return nullptr;
    identity id;
    long size = 0;
    if (!plain_file(fd, &id, &size)) return nullptr;
    stream* f = adopt(fd, name);
    f->id = id;
    f->size = size;
    f->borrowed = true;
    return f;
}

int fclose(stream* f) {
    if (!f || f->fd < 0) return 0;
    int rc = flush(f);
    if (f->borrowed) {
        f->fd = -1;
        return rc;
    }
    if (sys::close(f->fd) != 0) {
        f->err = errno;
        rc = -1;
    }
    f->fd = -1;
    return rc;
}

void abandon(stream* f) {
    if (!f || f->fd < 0) return;
    f->dirty = f->dirty_end = 0;
    if (!f->borrowed) sys::close(f->fd);
    f->fd = -1;
}

void rewind(stream* f) { f->pos = 0; }

int fseek(stream* f, long offset) {
    if (offset < 0) {
        f->err = EINVAL;
        return -1;
    }
    f->pos = offset;
    return 0;
}

namespace {

// Reads into b up to n bytes at `at`; the count (fewer at the end of the file, and perhaps
// before it: the callers read again from where it stopped), or -1 with err set. Where the end
// is known, nothing is asked there or past it: 0.
long read_at(stream* f, char* b, std::size_t n, long at) {
    if (f->size >= 0 && at >= f->size) return 0;
    ssize_t r = sys::pread(f->fd, b, n, at);
    if (r < 0) f->err = errno;
    if (r == 0) f->size = at;  // the file ends here, whatever it was said to hold
    return static_cast<long>(r);
}

// What a direct write put into the file at `at` goes into the block too, where the block holds
// those bytes, so a later read of them from the block reads what the file holds.
void keep_true(stream* f, const char* p, std::size_t n, long at) {
    long from = std::max(at, f->at),
         to = std::min(at + static_cast<long>(n), f->at + static_cast<long>(f->held));
    if (from < to)
        std::memcpy(f->block + (from - f->at), p + (from - at),
                    static_cast<std::size_t>(to - from));
}

// The file reaches at least `end` once what is written there is out.
void grows_to(stream* f, long end) {
    if (f->size >= 0 && end > f->size) f->size = end;
}

// Writes all n bytes at `at`; false with err set.
bool write_at(stream* f, const char* b, std::size_t n, long at) {
    while (n > 0) {
        ssize_t r = sys::pwrite(f->fd, b, n, at);
        if (r < 0) {
            f->err = errno;
            return false;
        }
        b += r;
        at += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// Moves the block to start at `at`, holding nothing yet: what waited in it is written first.
bool move_block(stream* f, long at) {
    if (flush(f) != 0) return false;
    f->at = at;
    f->held = 0;
    return true;
}

// The block holds byte `pos`, reading it in when it does not; false at the end of the file.
bool load(stream* f, long pos) {
    if (pos >= f->at && pos < f->at + static_cast<long>(f->held)) return true;
    if (!move_block(f, pos)) return false;
    long got = read_at(f, f->block, BLOCK, pos);
    if (got <= 0) return false;
    f->held = static_cast<std::size_t>(got);
    return true;
}

// A write that ends where the block begins (a count word written after its records) joins the
// block when all of it still fits, so the whole file goes out in one write.
void grow_down(stream* f, long pos, std::size_t n) {
    long d = f->at - pos;
    if (d <= 0 || pos + static_cast<long>(n) < f->at ||
        f->held + static_cast<std::size_t>(d) > BLOCK)
        return;
    std::memmove(f->block + d, f->block, f->held);
    f->at = pos;
    f->held += static_cast<std::size_t>(d);
    if (f->dirty != f->dirty_end) {
        f->dirty += static_cast<std::size_t>(d);
        f->dirty_end += static_cast<std::size_t>(d);
    }
}

// Copies k bytes into the block at `in`, where they continue or overwrite what it holds.
void into_block(stream* f, std::size_t in, const char* p, std::size_t k) {
    std::memcpy(f->block + in, p, k);
    f->dirty = f->dirty == f->dirty_end ? in : std::min(f->dirty, in);
    f->dirty_end = std::max(f->dirty_end, in + k);
    f->held = std::max(f->held, in + k);
    grows_to(f, f->at + static_cast<long>(f->held));
}

}  // namespace

std::size_t fread(void* buf, std::size_t size, std::size_t n, stream* f) {
    std::size_t want = size * n, got = 0;
    auto* p = static_cast<char*>(buf);
    // A record inside the block, as nearly every read is: straight from it.
    if (f->pos >= f->at && static_cast<std::size_t>(f->pos - f->at) + want <= f->held) {
        std::memcpy(p, f->block + (f->pos - f->at), want);
        f->pos += static_cast<long>(want);
        return size ? n : 0;
    }
    while (got < want && load(f, f->pos + static_cast<long>(got))) {
        long in = f->pos + static_cast<long>(got) - f->at;
        std::size_t k = std::min(want - got, f->held - static_cast<std::size_t>(in));
        std::memcpy(p + got, f->block + in, k);
        got += k;
    }
    f->pos += static_cast<long>(got);
    return size ? got / size : 0;
}

std::size_t fwrite(const void* buf, std::size_t size, std::size_t n, stream* f) {
    std::size_t want = size * n;
    auto* p = static_cast<const char*>(buf);
    if (f->direct) {
        if (!write_at(f, p, want, f->pos)) return 0;
        keep_true(f, p, want, f->pos);
        f->pos += static_cast<long>(want);
        grows_to(f, f->pos);
        return n;
    }
    // A record that continues or overwrites what the block holds and fits it, as nearly every
    // write does: into it at once.
    if (f->pos >= f->at && f->pos <= f->at + static_cast<long>(f->held) &&
        static_cast<std::size_t>(f->pos - f->at) + want <= BLOCK) {
        into_block(f, static_cast<std::size_t>(f->pos - f->at), p, want);
        f->pos += static_cast<long>(want);
        return n;
    }
    for (std::size_t put = 0; put < want;) {
        long pos = f->pos + static_cast<long>(put);
        grow_down(f, pos, want - put);
        // The bytes go into the block where they continue or overwrite what it holds.
        long end = f->at + static_cast<long>(f->held);
        bool fits = pos >= f->at && pos <= end && pos < f->at + static_cast<long>(BLOCK);
        if (!fits && !move_block(f, pos)) return put / (size ? size : 1);
        std::size_t in = static_cast<std::size_t>(pos - f->at);
        std::size_t k = std::min(want - put, BLOCK - in);
        into_block(f, in, p + put, k);
        put += k;
    }
    f->pos += static_cast<long>(want);
    return n;
}

int flush(stream* f) {
    if (f->lost) return -1;  // those bytes are gone: nothing after them may look written
    if (f->dirty == f->dirty_end) return 0;
    f->lost = !write_at(f, f->block + f->dirty, f->dirty_end - f->dirty,
                        f->at + static_cast<long>(f->dirty));
    f->dirty = f->dirty_end = 0;
    return f->lost ? -1 : 0;
}

int fsync(stream* f) {
    if (flush(f) != 0) return -1;
    if (sys::fsync(f->fd) == 0) return 0;
    f->err = errno;
    return -1;
}

long length(stream* f) {
    if (f->size >= 0) return f->size;  // what waits is counted in it
    status sb;
    if (sys::fstat(f->fd, &sb) != 0) {
        f->err = errno;
        return -1;
    }
    long waiting = f->dirty == f->dirty_end ? 0 : f->at + static_cast<long>(f->dirty_end);
    return std::max(sb.size, waiting);
}

void relook(stream* f) {
    if (f->dirty == f->dirty_end) f->held = 0;  // what the block read may be old too
    f->size = -1;
}

int truncate(stream* f) {
    f->pos = f->at = 0;
    f->held = f->dirty = f->dirty_end = 0;
    if (f->size == 0) return 0;  // empty already: nothing to cut
    if (sys::ftruncate(f->fd, 0) == 0) {
        f->size = 0;
        return 0;
    }
    f->size = -1;
    f->err = errno;
    return -1;
}

// ---- whole files ---------------------------------------------------------------------------
fileinfo stat(const char* path) {
    fileinfo fi;
    status sb;
    if (sys::stat(path, &sb) != 0) {
        if (errno != ENOENT) fi.err = errno;  // there, but it cannot be looked at
        mode_t mask = sys::umask(0);
        sys::umask(mask);
        fi.kept.mode = CREATE_MODE & ~mask;
        return fi;
    }
    fi.exists = true;
    fi.regular = S_ISREG(sb.mode);
    fi.other_links = sb.nlink > 1;
    fi.kept = {sb.mode & 07777, sb.uid, sb.gid};
    fi.id = sb.id;
    return fi;
}

bool same_file(const char* a, const char* b) {
    status sa, sb;
    return sys::stat(a, &sa) == 0 && sys::stat(b, &sb) == 0 && sa.id == sb.id;
}

namespace {

// The target of the link at path, false when it is none (errno says why): its buffer is this
// call's alone, and a name that is no link never touches it.
bool link_target(const std::string& path, std::string& target) {
    char b[PATH_CAP];
    ssize_t r = sys::readlink(path.c_str(), b, sizeof b - 1);
    if (r < 0) return false;
    target.assign(b, static_cast<std::size_t>(r));
    return true;
}

// resolve(), into a string: the paths a look takes are short, and each stays inside its
// string, so the look touches no more of the stack than its few frames.
bool resolve_path(const char* path, std::string& out) {
    if (std::strlen(path) >= PATH_CAP) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::string cur = path, target;
    // Follow links one hop at a time, so a link to a file that does not exist yet still
    // resolves to where that file will be.
    for (int hops = 0; hops < MAX_HOPS; ++hops) {
        if (!link_target(cur, target)) {
            if (errno != EINVAL && errno != ENOENT) return false;
            out = std::move(cur);
            return true;
        }
        if (target[0] == '/') {
            cur = target;
        } else {  // relative to the link's own directory
            std::string dir = cur;
            cur = std::string(::dirname(dir.data())) + "/" + target;
            if (cur.size() >= PATH_CAP) {
                errno = ENAMETOOLONG;
                return false;
            }
        }
    }
    errno = ELOOP;
    return false;
}

}  // namespace

bool same_place(const char* a, const char* b) {
    if (same_file(a, b)) return true;
    std::string ra, rb;
    if (!resolve_path(a, ra) || !resolve_path(b, rb)) return false;
    std::string da = ra, db = rb;  // basename and dirname may write into what they are given
    return std::strcmp(::basename(ra.data()), ::basename(rb.data())) == 0 &&
           same_file(::dirname(da.data()), ::dirname(db.data()));
}

bool resolve(const char* path, char* out, std::size_t cap) {
    std::string r;
    if (!resolve_path(path, r)) return false;
    if (r.size() >= cap) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(out, r.c_str(), r.size() + 1);
    return true;
}

made mktemp_beside(const char* path, stream*& f, char* out, std::size_t cap) {
    f = nullptr;
    char a[PATH_CAP], b[PATH_CAP];
    if (!copy_path(path, a) || !copy_path(path, b)) return made::FAILED;
    const char* base = ::basename(b);
    int n = std::snprintf(out, cap, "%s/.%s.equipdb-XXXXXX", ::dirname(a), base);
    if (n >= static_cast<int>(cap)) {
        errno = ENAMETOOLONG;
        return made::FAILED;
    }
    if (!take_slot()) return made::FAILED;
    int fd = sys::mkostemp(out, O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES || errno == EPERM || errno == EROFS ? made::REFUSED : made::FAILED;
    f = adopt(fd, base);
    if (f) f->size = 0;  // made just now
    return f ? made::OK : made::FAILED;
}

int give_owner(stream* f, const keep& k) {
    if (sys::fchown(f->fd, k.uid, k.gid) == 0 || errno == EPERM) return 0;
    f->err = errno;
    return -1;
}

int give_mode(stream* f, const keep& k) {
    if (sys::fchmod(f->fd, k.mode) == 0) return 0;
    f->err = errno;
    return -1;
}

int carries(stream* f, const keep& k) {
    status sb;
    if (sys::fstat(f->fd, &sb) != 0) {
        f->err = errno;
        return -1;
    }
    return (sb.mode & 07777) == k.mode && sb.uid == k.uid && sb.gid == k.gid;
}

int rename(const char* from, const char* to) { return sys::rename(from, to); }

moved rename_new(const char* from, const char* to) {
    if (sys::rename_new(from, to) == 0) return moved::OK;
    return errno == EEXIST ? moved::TAKEN : moved::FAILED;
}

int unlink(const char* path) { return sys::unlink(path); }

int fsync_dir_of(const char* path) {
    char a[PATH_CAP];
    if (!copy_path(path, a)) return -1;
    int fd = sys::open(::dirname(a), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return -1;
    int rc = sys::fsync(fd);
    int e = errno;
    sys::close(fd);
    errno = e;
    return rc;
}

// ---- locks ---------------------------------------------------------------------------------
int open_lockable(const char* path, bool& created, identity* id) {
    constexpr int FLAGS = O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
    int fd;
    // The file there, or a new one of ours: another instance may make it between the two.
    for (created = false; (fd = sys::open(path, FLAGS, 0)) < 0 && errno == ENOENT;) {
        fd = sys::open(path, FLAGS | O_CREAT | O_EXCL, 0600);
        if (fd >= 0 || errno != EEXIST) {
            created = fd >= 0;
            break;
        }
    }
    if (fd < 0) {
        if (errno == ELOOP) errno = NOT_REGULAR;
        return -1;
    }
    return plain_file(fd, id) ? fd : drop(fd);
}

int open_to_lock(const char* path, identity* id) {
    int fd = sys::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
    if (fd < 0) {
        status sb;
        if (errno == ENXIO && sys::stat(path, &sb) == 0) errno = NOT_REGULAR;  // a socket
        return -1;
    }
    return plain_file(fd, id) ? fd : drop(fd);
}

int give_group_and_mode(int fd, const keep& k, bool group) {
    if (group && sys::fchown(fd, static_cast<uid_t>(-1), k.gid) != 0 && errno != EPERM) return -1;
    return sys::fchmod(fd, k.mode);
}

int open_dir_of(const char* path) {
    char target[PATH_CAP];
    if (!resolve(path, target, sizeof target)) return -1;
    return sys::open(::dirname(target), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
}

lock_result lock(int fd, bool wait) {
    if (sys::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) return lock_result::TAKEN;
    return errno == EWOULDBLOCK ? lock_result::BUSY : lock_result::FAILED;
}

bool still_names(const identity& held, const char* path) {
    status b;
    return sys::lstat(path, &b) == 0 && b.id == held;
}

bool still_leads(const identity& held, const char* path) {
    status b;
    return sys::stat(path, &b) == 0 && b.id == held;
}

void unlock(int fd) { sys::flock(fd, LOCK_UN); }

void release(int& fd) {
    // The close lets go of the lock: no other process shares the descriptor (every one is
    // close-on-exec, and the program never forks). A close that fails may still leave the
    // descriptor with us, and its lock with it, which a later lock of the same file would wait
    // for: the lock is then let go of by itself. Where the failed close freed the descriptor
    // all the same, as Linux's does, that call finds nothing and changes nothing.
    if (fd >= 0 && sys::close(fd) != 0) sys::flock(fd, LOCK_UN);
    fd = -1;
}

void disk_name(const char* cp866_name, char* out, std::size_t cap) {
    text::to_locale(cp866_name, std::strlen(cp866_name), out, cap);
}

// ---- the seam ------------------------------------------------------------------------------
void inject(call which, long n, int error) {
    room.inj_which = which;
    room.inj_left = n;
    room.inj_errno = error;
}

void clear_injection() {
    room.inj_left = 0;
    room.short_most = 0;
}

void shorten(call which, std::size_t most) {
    room.short_which = which;
    room.short_most = most;
}

long calls(call which) { return room.counts[static_cast<int>(which)]; }

void reset_counts() {
    for (auto& c : room.counts) c = 0;
}

void reset_seam() {
    clear_injection();
    reset_counts();
}

}  // namespace fio
