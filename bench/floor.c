/* The physical floor of the compared work: only the durable file I/O it needs, no dialogue. */
/*
 * Usage: floor STEP, where STEP is create, list, select, edit, delete, add or all, run in the
 * directory that holds (or will hold) the database "db". Every run ends the way a session
 * ends: the working copy "test1.txt" is truncated.
 *
 * The content written is the content the work produces (the same records, renumbered the
 * same way), computed here rather than read back: a floor should pay for no reads beyond
 * those the steps themselves are defined by, so delete and add write what they know.
 *
 *   create  one write of the whole database, fsync
 *   list    one read of the whole database
 *   select  one read of the whole database
 *   edit    10 pwrites of one record each, fsync
 *   delete  the working copy written once, a temporary file beside the database written
 *   add     once, fsync, rename over the database, fsync of the directory
 *
 * Built with NO_WORKING_COPY defined (bench/least.c), delete and add skip the working copy:
 * what is left is the least a program can do that ends with the same files.
 */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { RECSIZE = 104, HEADER = 2, MAXREC = 316, CREATED = 316, CHANGED = 10 };

/* One record exactly as the database file holds it (little-endian, no padding). */
struct rec {
    int16_t n;
    char typ[10];
    float d;
    float num[17]; /* v0..v9, kl, pot, t1, t2, g1, g2, mas */
    char post[20];
};
_Static_assert(sizeof(struct rec) == RECSIZE, "the record is 104 bytes");

static struct rec recs[MAXREC + CHANGED];
static int count;
static unsigned char image[HEADER + RECSIZE * (MAXREC + CHANGED)];

static void die(const char* what) {
    perror(what);
    exit(1);
}

/* Record i of the work's data: type T<i>, diameter i mod 40, then i, i+1, ..., supplier S<i>. */
static void made(struct rec* r, uint16_t i) {
    memset(r, 0, sizeof *r);
    snprintf(r->typ, sizeof r->typ, "T%d", i);
    r->d = (float)(i % 40);
    for (int j = 0; j < 17; ++j) r->num[j] = (float)(i + j);
    snprintf(r->post, sizeof r->post, "S%d", i);
}

/* The new values given to edited record k: type E<k>, diameter k mod 40 + 0.5, then
 * 2k + j + 0.25, supplier P<k>. */
static void edited(struct rec* r, uint16_t k) {
    snprintf(r->typ, sizeof r->typ, "E%d", k);
    r->d = (float)(k % 40) + 0.5f;
    for (int j = 0; j < 17; ++j) r->num[j] = (float)(2 * k + j) + 0.25f;
    snprintf(r->post, sizeof r->post, "P%d", k);
}

static void renumber(void) {
    for (int i = 0; i < count; ++i) recs[i].n = (int16_t)(i + 1);
}

static void state_created(void) {
    count = CREATED;
    for (int i = 0; i < count; ++i) made(&recs[i], (uint16_t)(i + 1));
    renumber();
}

/* Records 1, 31, 61 ... 271. */
static void state_edited(void) {
    state_created();
    for (int k = 1; k <= 271; k += 30) edited(&recs[k - 1], (uint16_t)k);
}

/* Records 2, 33, 64 ... 281 go; the rest close up and are numbered 1..k again. */
static void state_deleted(void) {
    state_edited();
    int w = 0;
    for (int i = 0; i < count; ++i) {
        int n = i + 1;
        if (n >= 2 && n <= 281 && (n - 2) % 31 == 0) continue;
        recs[w++] = recs[i];
    }
    count = w;
    renumber();
}

/* Ten more, made like records 317 .. 326. */
static void state_added(void) {
    state_deleted();
    for (int i = 0; i < CHANGED; ++i) made(&recs[count + i], (uint16_t)(CREATED + 1 + i));
    count += CHANGED;
    renumber();
}

static size_t image_of_state(void) {
    int16_t c = (int16_t)count;
    memcpy(image, &c, sizeof c);
    memcpy(image + HEADER, recs, (size_t)count * RECSIZE);
    return HEADER + (size_t)count * RECSIZE;
}

static void write_all(int fd, const void* p, size_t n, const char* what) {
    if (write(fd, p, n) != (ssize_t)n) die(what);
}

static void create(void) {
    state_created();
    size_t n = image_of_state();
    int fd = open("db", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) die("open db");
    write_all(fd, image, n, "write db");
    if (fsync(fd) != 0) die("fsync db");
    close(fd);
}

/* Listing and selection read the whole database with one read. */
static void read_whole(void) {
    int fd = open("db", O_RDONLY | O_CLOEXEC);
    if (fd < 0) die("open db");
    if (read(fd, image, sizeof image) < HEADER) die("read db");
    close(fd);
}

static void edit(void) {
    state_edited();
    int fd = open("db", O_WRONLY | O_CLOEXEC);
    if (fd < 0) die("open db");
    for (int k = 1; k <= 271; k += 30) {
        off_t at = HEADER + (off_t)RECSIZE * (k - 1);
        if (pwrite(fd, &recs[k - 1], RECSIZE, at) != RECSIZE) die("pwrite db");
    }
    if (fsync(fd) != 0) die("fsync db");
    close(fd);
}

/* The state in memory replaces the database: the working copy first, then a synced
 * temporary file renamed over the database, then the rename itself made durable. */
static void rewrite(void) {
    size_t n = image_of_state();
#ifndef NO_WORKING_COPY
    int wc = open("test1.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (wc < 0) die("open test1.txt");
    write_all(wc, image, n, "write test1.txt");
    close(wc);
#endif
    char tmp[] = ".db.floor-XXXXXX";
    int fd = mkstemp(tmp);
    if (fd < 0) die("mkstemp");
    write_all(fd, image, n, "write temporary file");
    /* mkstemp makes it private; the database it replaces was not. */
    if (fchmod(fd, 0644) != 0) die("fchmod temporary file");
    if (fsync(fd) != 0) die("fsync temporary file");
    close(fd);
    if (rename(tmp, "db") != 0) die("rename");
    int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) die("open .");
    if (fsync(dir) != 0) die("fsync .");
    close(dir);
}

static void end_session(void) {
    int fd = open("test1.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) die("open test1.txt");
    close(fd);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s create|list|select|edit|delete|add|all\n", argv[0]);
        return 2;
    }
    const char* s = argv[1];
    int all = strcmp(s, "all") == 0;
    int known = all;
    if (all || strcmp(s, "create") == 0) {
        create();
        known = 1;
    }
    if (all || strcmp(s, "list") == 0) {
        read_whole();
        known = 1;
    }
    if (all || strcmp(s, "select") == 0) {
        read_whole();
        known = 1;
    }
    if (all || strcmp(s, "edit") == 0) {
        edit();
        known = 1;
    }
    if (all || strcmp(s, "delete") == 0) {
        state_deleted();
        rewrite();
        known = 1;
    }
    if (all || strcmp(s, "add") == 0) {
        state_added();
        rewrite();
        known = 1;
    }
    if (!known) {
        fprintf(stderr, "%s: unknown step %s\n", argv[0], s);
        return 2;
    }
    end_session();
    return 0;
}
