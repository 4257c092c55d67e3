// File streams: the few stream calls the program is written against, over POSIX descriptors.
//
// Every system call goes through one seam (`fio::sys`), so a test can make the N-th call fail.
// Each call reports its result and keeps the errno of a failure in the stream (`err`), captured
// at once. Streams are unbuffered: a write is on its way to the kernel when the call returns,
// which is what the crash tests of the rewrite rely on.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace fio {

// ---- streams -------------------------------------------------------------------------------
struct stream {
    int fd = -1;
    off_t pos = 0;           // where the next read or write happens
    int err = 0;             // errno of the last failed call on this stream, 0 when none
    const char* word = "";   // what to print when this file fails (set by whoever opened it)
    char name[64] = {};      // the name as the dialogue knows it (CP866), for messages
};

// "r+": the file must exist; read and write, contents kept.
// "w+": created, or truncated to zero length; read and write.
// Binary: bytes go in and out untouched. The name is CP866; on disk it is the locale's form.
// Returns null on failure, with errno set.
stream* fopen(const char* name, const char* mode);
int fclose(stream* f);                                  // 0, or -1 with errno
void rewind(stream* f);
int fseek(stream* f, long offset);                      // from the start; 0 or -1
// Like the C calls: the number of whole items moved. A short count with err == 0 is the end of
// the file (reads only); with err != 0 the call failed.
std::size_t fread(void* buf, std::size_t size, std::size_t n, stream* f);
std::size_t fwrite(const void* buf, std::size_t size, std::size_t n, stream* f);
int fsync(stream* f);                                   // 0, or -1 with err set
long length(stream* f);                                 // the file's size, or -1 with err set

// ---- whole-file operations for the safe rewrite --------------------------------------------
// These take paths in the locale's form (see `disk_name`).
struct fileinfo {
    bool exists = false;
    bool regular = false;
    dev_t dev = 0;
    ino_t ino = 0;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    nlink_t nlink = 0;
    off_t bytes = 0;
};
fileinfo stat(const char* path);                        // follows symbolic links
// The path a name designates after following symbolic links to the final file (the link's
// target may not exist yet only when the name itself does not). False on failure.
bool resolve(const char* path, char* out, std::size_t cap);
// Creates "<dir>/.<base>.equipdb-XXXXXX" beside `path`; fills `out` with its path.
stream* mktemp_beside(const char* path, char* out, std::size_t cap);
int fchmod(stream* f, mode_t mode);
int fchown(stream* f, uid_t uid, gid_t gid);
int rename(const char* from, const char* to);
int unlink(const char* path);
int fsync_dir_of(const char* path);                     // makes a rename in that directory durable
mode_t new_file_mode();                                 // what "w+" gives a new file: 0666 less the umask

// The disk form of a CP866 name: the same bytes, or UTF-8 in a UTF-8 locale.
void disk_name(const char* cp866_name, char* out, std::size_t cap);

// ---- the seam ------------------------------------------------------------------------------
enum class call { open, close, read, write, seek, fsync, stat, rename, unlink, chmod, chown, mkstemp, any };

// Makes the n-th call of kind `which` from now on (n = 1: the next one) fail with `error`.
// `call::any` counts every call through the seam.
void inject(call which, long n, int error);
void clear_injection();
// How many calls of a kind have gone through the seam since the last reset (for tests).
long calls(call which);
void reset_counts();

}  // namespace fio
