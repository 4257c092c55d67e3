// What the fuzz targets share: their one assertion and the place of their scratch files.
#pragma once

#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

inline void expect(bool ok, const char* property) {
    if (ok) return;
    // Said where the sanitizers report, which stays open when the fuzzer closes stderr to quiet
    // the program's own stderr lines.
    char line[256];
    std::snprintf(line, sizeof line, "property broken: %s", property);
    __sanitizer_report_error_summary(line);
    std::abort();
}

// Scratch files are rewritten at every run: in memory when the system offers a place there,
// since a disk file system flushes a file emptied and closed.
inline const char* scratch_place() {
    struct stat s;
    return ::stat("/dev/shm", &s) == 0 && S_ISDIR(s.st_mode) ? "/dev/shm" : "/tmp";
}

// A whole scratch file's bytes.
inline std::string read_all(const char* name) {
    int fd = ::open(name, O_RDONLY);
    expect(fd >= 0, "a scratch file opens");
    std::string s;
    char buf[1 << 16];
    for (ssize_t r; (r = ::read(fd, buf, sizeof buf)) > 0;)
        s.append(buf, static_cast<std::size_t>(r));
    ::close(fd);
    return s;
}
