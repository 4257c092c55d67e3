// Storage: the equipment record, the database file and its accesses, and the working copy.
//
// One record is ever in memory, in `st`; every record read, typed, shown or written passes
// through it. A database file is a signed 16-bit count followed by that many records:
//
//   offset 0            count (int16, little-endian)
//   offset 2 + 104 * i  record i, i = 0 .. count - 1, laid out exactly as `sp`
//
// The field texts of the dialogues are in fields.h, the rule for reading typed values in values.h.
//
// Storage prints nothing and ends nothing: a file that fails is a failure value (text/failure.h)
// thrown to the shell, with the failure word its caller gave, and what it has to tell a person
// meanwhile it tells the room above through `listen`.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "os/files.h"
#include "text/failure.h"

// ---- the record ----------------------------------------------------------------------------
inline constexpr int TYP_WIDTH = 10;   // 9 characters and the NUL
inline constexpr int POST_WIDTH = 20;  // 19 characters and the NUL
inline constexpr int NAME_WIDTH = 20;  // a database name: 19 characters and the NUL
inline constexpr int NSPEEDS = 10;

// The same bytes in memory and in the file. The fields fall on their natural alignment, so
// the struct has no padding and needs no packing; the asserts below hold it to that.
struct sp {
    std::int16_t n;         // record number, from 1: the record's position in the file
    char typ[TYP_WIDTH];    // device type
    float d;                // diameter
    float v[NSPEEDS];       // upper speed limit at speed point vc[i]
    float kl;               // accuracy class
    float pot;              // power
    float t1;               // temperature 1
    float t2;               // temperature 2
    float g1;               // overall diameter
    float g2;               // length
    float mas;              // mass
    char post[POST_WIDTH];  // supplier
};

static_assert(std::endian::native == std::endian::little,
              "the file is little-endian, as memory must be");
static_assert(sizeof(float) == 4 && sizeof(sp) == 104);
static_assert(offsetof(sp, n) == 0 && offsetof(sp, typ) == 2 && offsetof(sp, d) == 12);
static_assert(offsetof(sp, v) == 16 && offsetof(sp, kl) == 56 && offsetof(sp, pot) == 60);
static_assert(offsetof(sp, t1) == 64 && offsetof(sp, t2) == 68 && offsetof(sp, g1) == 72);
static_assert(offsetof(sp, g2) == 76 && offsetof(sp, mas) == 80 && offsetof(sp, post) == 84);

// size: the record's length in bytes (104), under its short name of old; used in every record
// offset and transfer.
inline constexpr std::int16_t size = sizeof(sp);
inline constexpr long HEADER = 2;  // the count word before the first record
// Record offsets were 16-bit: 2 + 104 * 315 = 32,762 is the last that fits, so a database
// holds at most 316 records.
inline constexpr int MAXREC = 316;
static_assert(HEADER + size * (MAXREC - 1L) <= 32767 && HEADER + size * MAXREC > 32767);
// A stream's block holds the largest database whole: it is read in one call, written in one.
static_assert(fio::BLOCK >= HEADER + size * MAXREC);

// The speed points; v[i] belongs to vc[i].
inline constexpr float vc[NSPEEDS] = {1.25f, 1.6f, 2.0f, 2.5f, 3.2f, 4.0f, 5.0f, 6.0f, 8.0f, 10.0f};

// ---- shared state --------------------------------------------------------------------------
extern sp st;                      // the one record buffer; zero at start
extern fio::stream* pf;            // the database file
extern fio::stream* pf1;           // the working copy, or a new database while it is filled
extern char filename[NAME_WIDTH];  // the database name as typed at start-up (CP866)
// 1 while the database named at start-up as new has not been written yet: set by the start-up
// dialogue, cleared by neww once it has written the file.
extern std::int16_t ff;

// ---- what storage tells the room above ------------------------------------------------------
// Moments only storage knows, in the middle of its work, told to whoever runs it (main sets them
// once, at start); each may stay null, and then nothing happens there. They are callbacks, not
// results, because each must act before storage goes on: a wait for a lock, an emptying, a write.
// One hook, so storage calls up through one door: told(moment, name).
enum class moment {
    // Another instance holds a lock on `name` (the locale's form): told once per operation,
    // before it waits there.
    WAITING,
    // An unfinished change found in the working copy was kept in `name` before it is emptied.
    KEPT,
    // The database is about to be written (created anew, rewritten, a record written in place).
    CHANGING,
    // From HOLD to LET_GO a rewrite is under way: the signals that would end the program must
    // wait, and a crash meanwhile first removes the file `name` holds. `name` is storage's own
    // buffer, NUL-ended: it stays valid until LET_GO while what it holds changes ("" when
    // nothing is there to remove), so the crash reads it as it is then. A failure thrown in
    // between skips LET_GO: the signals wait until the program has ended.
    HOLD,
    LET_GO,
};
using listener = void (*)(moment m, const char* name);
void listen(listener l);
// Tells the listener, if there is one.
void tell(moment m, const char* name = nullptr);
// For tests: forgets what the rewrite and the working copy remember of this session (what it
// last left in the working copy, above all), as at start.
void reset_storage();

// ---- instances -----------------------------------------------------------------------------
// Two instances exclude each other with advisory locks, always taken in this order: the
// working copy itself (by the operations that empty it), then the database's directory and the
// database's file (by those that change the database: the file, so that two names of one file
// in two directories exclude each other too). An operation holds them from before its first
// prompt until it returns; an instance that finds one held tells `waiting` once and waits.
// Listing, selection and the start-up check take none: the rename shows them the old or the new
// file. The database is `filename`, or `db` for a caller that names it by a path of its own (an
// import from the command line).
enum class locks { WORKCOPY, DATABASE, BOTH };
class wait_and_lock {
   public:
    // Waits for the locks, however long another instance holds them; a lock that cannot be
    // taken at all throws a failure with `word`.
    wait_and_lock(locks which, const char* word, const char* db = filename);
    ~wait_and_lock();
    wait_and_lock(const wait_and_lock&) = delete;
    wait_and_lock& operator=(const wait_and_lock&) = delete;

   private:
    int wc_ = -1, dir_ = -1, file_ = -1;
};

// What a change that failed before it reached the database leaves undone, said after the reason
// when the working copy that carried it could not be written.
namespace undone {
inline constexpr const char* ADD = "the records typed were not added";
inline constexpr const char* DELETE = "nothing was deleted";
}  // namespace undone

// ---- failing -------------------------------------------------------------------------------
// Every file failure of storage leaves through here: the open streams are given up with what
// they hold back unwritten (a stream that failed is never written again, a half-built working
// copy never reaches its file), then the failure `word` and its line are thrown, for the shell
// to say once.
[[noreturn]] void give_up(const char* word, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));
// Its usual line: "cannot <verb> <file>: <reason>", and "; <then>" when `then` says more. The
// file's name is CP866.
[[noreturn]] void fail_file(const char* word, const char* verb, const char* file,
                            const char* reason, const char* then = nullptr);

// ---- opening and closing -------------------------------------------------------------------
// Opens a file with "r+" or "w+"; a failure is thrown with `word`, which the stream also
// remembers for a later read or write failure.
fio::stream* open_or_fail(const char* name, const char* mode, const char* word);
void close_or_fail(fio::stream*& f);  // writes what waits, closes and forgets (null stays null)
void flush_or_fail(fio::stream* f);   // writes what waits
void sync_or_fail(fio::stream* f);    // to disk before the menu offers a way out
// Called before the database is written (created anew, rewritten, or a record written in
// place); tells `changing`, which sends the dialogue's output first, so that a lost output (a
// full disk, a reader gone) ends the program while the database is as it was.
void before_change();
// Writes what the open database and working copy hold back: called before the program waits
// for input and before it ends on its own, so every answered record is in its file by then.
void settle_files();

// ---- accesses (every failure of a read or write throws the file's word) --------------------
std::int16_t rdcount(fio::stream* f);          // rewind, 2 bytes (0 from an empty file)
void wrcount(fio::stream* f, std::int16_t q);  // rewind, 2 bytes
bool rdrec(fio::stream* f, int i);             // record i into st; false if the file is short
void wrrec(fio::stream* f, int i);             // st as record i
// Record i into st, where the file's shape was looked at first: a file that now ends before
// the record has changed under us, and that is a failure with the file's word.
void take_or_fail(fio::stream* f, int i);
void seekfirst(fio::stream* f);  // to byte 2, for reading in order
bool rdnext(fio::stream* f);     // the next record into st; false if short
// True when both files hold the same bytes, all of them (read from the start; a file that
// cannot be read is never the same).
bool same_content(fio::stream* a, fio::stream* b);

// ---- the shape of a file -------------------------------------------------------------------
// A database is damaged when the file is 1 byte long, its count is below 0 or above 316, or
// it holds fewer whole records than its count says. Bytes after the last record are not
// damage, and a 0-byte file is an empty database.
struct shape {
    std::int16_t count;  // the count word (0 for an empty file)
    long whole;          // whole records present after the count word
    bool damaged;
    long showable() const { return count <= 0 ? 0 : count < whole ? count : whole; }
};
shape look(fio::stream* f);  // reads the count word and the file's length

// Reading in order, for listing and selection: opens the database "r+" on pf (failing with
// `word`), reads each record it may show into st and calls `seen()` for it, then closes pf.
// Records are read one after another from byte 2, with no offset computed, so neither is bound
// by the 316-record limit of positioned access; of a damaged file only the whole records present
// are read. The shape tells what was found, so the caller can end as a damaged file needs.
template <class F>
shape walk(const char* word, F seen) {
    pf = open_or_fail(filename, "r+", word);
    shape s = look(pf);
    seekfirst(pf);
    // A file that shrank under us ends the walk: nothing is shown that is not there.
    for (long i = 0; i < s.showable() && rdnext(pf); ++i) seen();
    close_or_fail(pf);
    return s;
}

// ---- a database another program replaced --------------------------------------------------
// A program that knows nothing of our locks may put a file of its own under the database's name
// (`mv other db`) while an operation runs. Before the database changes, the operation checks that
// the name still leads to the file it read (fio::stream::id); where it does not, nothing is
// written over the other file, and this throws a failure with `word`.
// `copied`: the whole new content is in the working copy, and the line says so.
[[noreturn]] void leave_replacement(const char* word, bool copied);
// True when the database's name now leads to another file than `read` (one that was removed is
// no replacement: a rewrite makes it anew). A name that cannot be looked at fails with `word`.
bool replaced_since(const fio::identity& read, const char* word);

// ---- the working copy ----------------------------------------------------------------------
// Every change of an existing database's record count is assembled here first.
inline constexpr const char* WORKCOPY = "test1.txt";
// True when a database name designates the working copy by any path: "test1.txt" itself, the
// same file by another name, a link to it whether or not it exists yet, or the file that a
// working copy which is itself a link leads to.
bool is_working_copy(const char* name);
// Opens the working copy "w+" on pf1, failing with `word`; it is used only as a plain file in the
// current directory, so a link or anything else there fails. Before it is emptied, content that
// is not this session's database (a change a stop left half done, perhaps) is copied whole to
// "test1.txt.unfinished-YYYYMMDD-HHMMSS" ("-2", "-3" ... when taken), told to `kept`.
// `undone` is what a failure of the working copy leaves undone of the change it is opened for
// (undone::ADD, undone::DELETE), or null when it carries none.
void open_workcopy(const char* word, const char* undone = nullptr);
// The same keeping as soon as the database is opened, so a session says at once where a change
// it finds unfinished is (a database a stop left partial, say). Nothing is emptied, and a
// working copy another instance is using is left to it. A failure throws `word`.
void keep_unfinished(const char* word);
// The working copy now holds a change that is in the database: a later emptying need not keep
// it, even once the database has moved on (copyback says so when it is done), and a failure of
// it from here on says that the database holds the new content.
void workcopy_spent();
// What a failure of stream f means for the change under way, said after its reason: for the
// working copy of a change not yet in the database, what is undone (and the partial copy is
// emptied, for the database still holds all it held); once it is there, where it is. Null for
// any other stream.
const char* workcopy_failed(fio::stream* f);
// Gives a working copy this session has just created (open on fd) the database's group, where
// we are in it, and its permission bits, whatever the umask: it holds the same records.
void give_database_rights(int fd, const char* word);

// The database into the working copy, for adding: the working copy is opened with
// open_workcopy(`word1`, undone::ADD), then the database "r+" on pf (failing with `word2`)
// unless pf has it open already; the count word and every record are copied unchanged, and both
// streams are left open.
void copyout(const char* word1, const char* word2);
// The working copy's content (its count word and that many records) replaces the database's,
// so that at no moment is the database empty or partial: see copy.cpp. Closes pf, leaves pf1
// open. Any failure throws `word` and a line that says where the new content is.
void copyback(const char* word);
