// The working copy "test1.txt": which database names would lead to it.
#include "storage/storage.h"

bool is_working_copy(const char* name) {
    char path[fio::PATH_CAP];
    fio::disk_name(name, path, sizeof path);
    return fio::names_in_cwd(path, WORKCOPY) || fio::same_file(path, WORKCOPY);
}
