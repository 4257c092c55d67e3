/* Runs one command and reports its wall time, exit status and max RSS, as a small parent. */
/*
 * Usage: measure REPORT COMMAND [ARG]...
 * Writes "wall_ns status maxrss_kib cpu_ns" to REPORT, cpu_ns the child's user and system
 * time. The command inherits stdin, stdout, stderr
 * and the working directory.
 *
 * Why not let the comparison script fork the command itself: a child's max RSS counts the
 * memory of the process it was forked from until its exec, so a child of a Python
 * interpreter reports at least the interpreter's size. Forked from this small static program
 * it reports its own. The clock is read here too, around fork and wait4 only.
 */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: measure REPORT COMMAND [ARG]...\n");
        return 2;
    }
    long long t0 = now_ns();
    pid_t pid = fork();
    if (pid < 0) {
        perror("measure: fork");
        return 1;
    }
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        perror("measure: exec");
        _exit(127);
    }
    int status = 0;
    struct rusage ru;
    if (wait4(pid, &status, 0, &ru) < 0) {
        perror("measure: wait4");
        return 1;
    }
    long long t1 = now_ns();
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    FILE* f = fopen(argv[1], "w");
    if (!f) {
        perror("measure: report");
        return 1;
    }
    long long cpu_ns = ((long long)ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000000000LL +
                       ((long long)ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1000LL;
    fprintf(f, "%lld %d %ld %lld\n", t1 - t0, code, ru.ru_maxrss, cpu_ns);
    return fclose(f) == 0 ? 0 : 1;
}
