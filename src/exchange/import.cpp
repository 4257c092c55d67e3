// `import`: records from a CSV or JSON file appended to a database, all or nothing.
//
// What holds, whatever stops the program:
//  - Nothing is written before every record of the input has been read and checked: a refused
//    input leaves every file as it was.
//  - The database's name designates the whole old content or the whole new content, never an
//    empty or partial file: the new content (the old records, then the new ones) is written to
//    a temporary file beside the database, given its owner, group and mode, synced, and put in
//    its place by one rename; the directory is synced so that the rename itself lasts.
//  - Where a rename cannot keep the database whole with its owner, group, mode and other names
//    (another hard link would keep the old content; a file of another user cannot be given to
//    them; a directory that takes no new file), nothing is written: unlike the dialogue, import
//    has no working copy to fall back on, so it refuses and says why.
//  - It changes the database under the same lock as the dialogue's add, so neither loses the
//    other's records: whoever comes second waits.
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>

#include "exchange/inside.h"
#include "term/console.h"

namespace exch {

// ---- the input -----------------------------------------------------------------------------
bool input::open(const char* file) {
    name_ = file;
    f_ = std::strcmp(file, "-") == 0 ? stdin : std::fopen(file, "rb");
    if (!f_) say("cannot open %s: %s", file, std::strerror(errno));
    return f_ != nullptr;
}

input::~input() {
    if (f_ && f_ != stdin) std::fclose(f_);
}

bool input::fill() {
    if (eof_ || failed_) return false;
    at_ = 0;
    end_ = std::fread(buf_, 1, sizeof buf_, f_);
    if (end_ > 0) return true;
    if (std::ferror(f_)) {
        failed_ = true;
        say("cannot read %s: %s", name_, std::strerror(errno));
    }
    eof_ = true;
    return false;
}

bool input::starts_json() {
    if (at_ == end_) fill();
    static constexpr char BOM[] = "\xEF\xBB\xBF";
    if (end_ - at_ >= 3 && std::memcmp(buf_ + at_, BOM, 3) == 0) at_ += 3;
    for (std::size_t i = at_; i < end_; ++i)
        if (std::memchr(" \t\r\n", buf_[i], 4) == nullptr) return buf_[i] == '[';
    return false;
}

// ---- the records waiting ------------------------------------------------------------------
bool staging::put(const sp& r, where at) {
    if (n_ == MAXREC) {
        wrong(at, "more than %d records in all", MAXREC);
        return false;
    }
    recs_[n_] = r;
    at_[n_++] = at;
    return true;
}

void staging::reset(bool json, const char* file) {
    json_ = json;
    file_ = file;
    n_ = 0;
}

void staging::wrong(where at, const char* fmt, ...) const {
    char what[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(what, sizeof what, fmt, ap);
    va_end(ap);
    if (json_)
        say("%s: record %ld: %s", file_, at, what);
    else
        say("%s:%ld: %s", file_, at, what);
}

// ---- the rewrite ---------------------------------------------------------------------------
namespace {

// The exchange room's state: only an import remembers anything between its calls.
struct room_state {
    char tmp[fio::PATH_CAP] = {};  // the temporary file while it is ours to remove; "" otherwise
};
room_state room;  // written by the rewrite of an import

void drop_temp() {
    if (room.tmp[0]) fio::unlink(room.tmp);
}

// Ends a failed rewrite, saying why: the temporary file goes, the database was never touched.
int failed(fio::stream* f, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int failed(fio::stream* f, const char* fmt, ...) {
    if (f) fio::fclose(f);
    drop_temp();
    room.tmp[0] = '\0';
    if (fmt) {
        va_list ap;
        va_start(ap, fmt);
        vsay(fmt, ap);
        va_end(ap);
    }
    return 1;
}

// The records the database holds now; -1 (said) when it cannot be read or is damaged.
long existing(const char* db, const char* target, const fio::fileinfo& was, fio::stream*& f) {
    f = nullptr;
    if (!was.exists) return 0;
    f = fio::fopen(target, "r");
    if (!f) {
        say("cannot open %s: %s", db, fio::reason(errno));
        return -1;
    }
    survey v;
    std::string faults[2];
    if (!look_at(f, db, v)) return -1;
    if (shape_faults(v, faults) > 0) {
        say("%s: damaged: %s", db, faults[0].c_str());
        return -1;
    }
    return v.s.count;
}

bool write_at(fio::stream* t, long at, const void* p, std::size_t n, const char* db) {
    if (fio::fseek(t, at) == 0 && fio::fwrite(p, n, 1, t) == 1) return true;
    say("cannot write the new copy of %s: %s", db, fio::reason(t->err ? t->err : EIO));
    return false;
}

// The old records as they stand, then the new ones numbered on, then the count word.
bool fill(fio::stream* t, fio::stream* old, long had, const staging& in, const char* db) {
    for (long i = 0; i < had; ++i)
        if (!read_record(old, db, i) || !write_at(t, HEADER + size * i, &st, size, db))
            return false;
    for (int k = 0; k < in.count(); ++k) {
        st = in.record(k);
        st.n = static_cast<std::int16_t>(had + k + 1);
        if (!write_at(t, HEADER + size * (had + k), &st, size, db)) return false;
    }
    std::int16_t q = static_cast<std::int16_t>(had + in.count());
    return write_at(t, 0, &q, sizeof q, db);
}

// The owner before the mode (a change of owner clears the set-id bits); a new copy that does
// not carry them would change who may use the database.
bool carries(fio::stream* t, const fio::fileinfo& was, const char* db) {
    if ((was.exists && fio::give_owner(t, was.kept) != 0) || fio::give_mode(t, was.kept) != 0) {
        say("cannot give the new copy of %s its owner and mode: %s", db, fio::reason(t->err));
        return false;
    }
    fio::fileinfo now = fio::stat(room.tmp);
    if (was.exists && (now.kept.uid != was.kept.uid || now.kept.gid != was.kept.gid)) {
        say("cannot import into %s: it belongs to another user or group, which a new copy "
            "cannot keep; nothing was changed",
            db);
        return false;
    }
    return true;
}

// Only a rename keeps the database whole, so only a database a rename can replace is taken.
bool renamable(const char* db, const char* target, fio::fileinfo& was) {
    was = fio::stat(target);
    if (was.err) return failed(nullptr, "cannot look at %s: %s", db, fio::reason(was.err)), false;
    if (was.exists && !was.regular)
        return failed(nullptr, "cannot import into %s: not a regular file", db), false;
    if (was.other_links)
        return failed(nullptr,
                      "cannot import into %s: it has other hard links, which a rename would "
                      "leave on the old content; nothing was changed",
                      db),
               false;
    return true;
}

// The temporary file beside the database, on t; false (said) when it cannot be made.
bool beside(const char* db, const char* target, fio::stream*& t) {
    fio::made m = fio::mktemp_beside(target, t, room.tmp, sizeof room.tmp);
    if (m == fio::made::OK) return true;
    int e = errno;
    room.tmp[0] = '\0';  // nothing was created
    if (m == fio::made::REFUSED)
        failed(nullptr,
               "cannot import into %s: its directory takes no new file (%s), and only a rename "
               "keeps the database whole; nothing was changed",
               db, fio::reason(e));
    else
        failed(nullptr, "cannot create a new copy beside %s: %s", db, fio::reason(e));
    return false;
}

int rewrite(const char* db, const staging& in) {
    char target[fio::PATH_CAP];
    // A link stays a link: the file it leads to is the one replaced.
    if (!fio::resolve(db, target, sizeof target))
        return failed(nullptr, "cannot follow the links of %s: %s", db, fio::reason(errno));
    fio::fileinfo was;
    if (!renamable(db, target, was)) return 1;
    fio::stream *old = nullptr, *t = nullptr;
    long had = existing(db, target, was, old);
    if (had < 0) return failed(old, nullptr);
    if (had + in.count() > MAXREC) {
        in.wrong(in.place(static_cast<int>(MAXREC - had)),
                 "more than %d records in all: %s holds %ld", MAXREC, db, had);
        return failed(old, nullptr);
    }
    if (!beside(db, target, t)) return failed(old, nullptr);
    bool ok = fill(t, old, had, in, db);
    fio::fclose(old);
    if (!ok || !carries(t, was, db)) return failed(t, nullptr);
    // Content and metadata on disk before the name leads to them.
    if (fio::flush(t) != 0)
        return failed(t, "cannot write the new copy of %s: %s", db, fio::reason(t->err));
    if (fio::fsync(t) != 0)
        return failed(t, "cannot sync the new copy of %s: %s", db, fio::reason(t->err));
    if (fio::fclose(t) != 0)  // a late write error shows here
        return failed(nullptr, "cannot write the new copy of %s: %s", db, fio::reason(t->err));
    if (fio::rename(room.tmp, target) != 0)
        return failed(nullptr, "cannot rename the new copy over %s: %s", db, fio::reason(errno));
    room.tmp[0] = '\0';  // it is the database now
    // The rename itself on disk; should this fail, the new content may not outlive a power cut.
    if (fio::fsync_dir_of(target) != 0)
        return say("cannot sync the directory of %s: %s", db, fio::reason(errno)), 1;
    return 0;
}

}  // namespace

int import_db(const char* db, const char* file) {
    input in;
    if (!in.open(file)) return 1;
    static staging recs;  // 316 records: kept out of the stack
    bool json = in.starts_json();
    recs.reset(json, file);
    if (!(json ? read_json(in, recs) : read_csv(in, recs)) || in.failed()) return 1;
    int status = 1;
    {
        wait_and_lock held(locks::DATABASE, "", db);  // the directory's lock, as adding takes it
        // From the first byte written to the rename, a signal waits; a crash removes the copy.
        con::hold_signals quiet(room.tmp);
        status = rewrite(db, recs);
    }
    if (status == 0) say("added %d records to %s", recs.count(), db);
    return status;
}

}  // namespace exch
