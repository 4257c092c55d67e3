// The working copy "test1.txt".
#include <libgen.h>

#include <climits>
#include <cstring>

#include "storage/storage.h"

namespace {

bool same(const fio::fileinfo& a, const fio::fileinfo& b) {
    return a.exists && b.exists && a.dev == b.dev && a.ino == b.ino;
}

}  // namespace

bool is_working_copy(const char* name) {
    char path[PATH_MAX], a[PATH_MAX], b[PATH_MAX];
    fio::disk_name(name, path, sizeof path);
    std::strcpy(a, path);
    std::strcpy(b, path);
    if (std::strcmp(::basename(a), WORKCOPY) == 0 && same(fio::stat(::dirname(b)), fio::stat(".")))
        return true;
    return same(fio::stat(path), fio::stat(WORKCOPY));
}
