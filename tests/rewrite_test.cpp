// The rewrite of the database from the working copy: the rename path, the in-place path, and
// what every failure leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "records/records.h"
#include "storage/storage.h"
#include "support/dialogue.h"
#include "support/records.h"
#include "support/run.h"
#include "support/texts.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

const std::string OLD = raw::database(3), NEU = raw::database(5);

// In-process, in a sandbox that is the current directory, with pf on the database "db"
// (three records) and pf1 on a working copy of five.
struct Rewrite : ::testing::Test {
    sandbox box;
    char cwd[4096] = {};
    void SetUp() override {
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        ASSERT_EQ(::chdir(box.dir.c_str()), 0);
        box.write("db", OLD);
        box.write("test1.txt", NEU);
        std::strcpy(filename, "db");
    }
    void TearDown() override {
        fio::clear_injection();
        close_or_fail(pf);
        close_or_fail(pf1);
        ASSERT_EQ(::chdir(cwd), 0);
    }
    void open_both() {
        pf = open_or_fail(filename, "r+", "fack3");
        pf1 = open_or_fail(WORKCOPY, "r+", "fack2");
    }
    // Temporary files left anywhere in the sandbox.
    std::vector<std::string> temps() const { return temp_files(box.dir); }
    ino_t inode(const char* name) const {
        return fs::exists(box.at(name)) ? stat_of(name).st_ino : 0;
    }
    struct stat stat_of(const char* name) const {
        struct stat sb {};
        ::stat(box.at(name).c_str(), &sb);
        return sb;
    }
};

TEST_F(Rewrite, ReplacesTheDatabaseByARename) {
    ino_t before = inode("db");
    open_both();
    copyback("fack");
    EXPECT_EQ(box.read("db"), NEU);
    EXPECT_NE(inode("db"), before);  // a new file took the name
    EXPECT_EQ(box.read("test1.txt"), NEU);
    EXPECT_TRUE(temps().empty());
    EXPECT_EQ(pf, nullptr);
    EXPECT_NE(pf1, nullptr);  // the caller closes the working copy
    EXPECT_EQ(std::memcmp(&st, raw::record_at(NEU, 4).data(), raw::RECLEN),
              0);  // st holds the last record copied
}

TEST_F(Rewrite, PermissionBitsAndOwnerAreKept) {
    for (mode_t m : {0600, 0640, 0604, 0751, 06640}) {
        box.write("db", OLD);
        bool root = ::geteuid() == 0;
        if (root) {
            ASSERT_EQ(::chown(box.at("db").c_str(), 1234, 5678), 0);
        }
        // After the owner, which clears set-id bits.
        ASSERT_EQ(::chmod(box.at("db").c_str(), m), 0);
        open_both();
        copyback("fack");
        close_or_fail(pf1);
        struct stat sb = stat_of("db");
        EXPECT_EQ(sb.st_mode & 07777, m) << std::oct << m;
        if (root) {
            EXPECT_EQ(sb.st_uid, 1234u);
            EXPECT_EQ(sb.st_gid, 5678u);
        }
        EXPECT_EQ(box.read("db"), NEU);
    }
}

TEST_F(Rewrite, ALinkStaysALinkAndItsFileIsReplaced) {
    fs::create_directory(box.at("sub"));
    box.write("sub/real.db", OLD);
    fs::remove(box.at("db"));
    fs::create_symlink("sub/real.db", box.at("hop"));
    fs::create_symlink("hop", box.at("db"));
    open_both();
    copyback("fack");
    ASSERT_TRUE(fs::is_symlink(box.at("db")));
    EXPECT_EQ(fs::read_symlink(box.at("db")), "hop");
    EXPECT_EQ(fs::read_symlink(box.at("hop")), "sub/real.db");
    EXPECT_EQ(box.read("sub/real.db"), NEU);
    EXPECT_TRUE(temps().empty());
}

TEST_F(Rewrite, AFailureAtAnyStepLeavesTheDatabaseUntouched) {
    struct row {
        fio::call c;
        long n;
        int err;
        std::string says;  // the whole line
    };
    // The calls of the rename path in order: close the old stream, create the temporary file,
    // read the working copy (one block), write the new copy (one block), owner, mode, fsync,
    // close, rename.
    const std::string copy = new_copy("db");
    const row rows[] = {
        {fio::call::mkstemp, 1, ENOSPC,
         cannot("create", copy_beside("db"), "No space left on device", IN_TEST1)},
        {fio::call::read, 1, EIO,
         cannot("read", workcopy_for("db"), "Input/output error", IN_TEST1)},
        {fio::call::write, 1, EIO, cannot("write", copy, "Input/output error", IN_TEST1)},
        {fio::call::write, 1, ENOSPC, cannot("write", copy, "No space left on device", IN_TEST1)},
        {fio::call::chown, 1, EIO,
         cannot("give the owner to", copy, "Input/output error", IN_TEST1)},
        {fio::call::chmod, 1, EIO,
         cannot("give the permissions to", copy, "Input/output error", IN_TEST1)},
        {fio::call::fsync, 1, EIO, cannot("sync", copy, "Input/output error", IN_TEST1)},
        {fio::call::close, 2, EIO, cannot("close", copy, "Input/output error", IN_TEST1)},
        {fio::call::rename, 1, EXDEV,
         cannot("rename", new_copy_over("db"), "Invalid cross-device link", IN_TEST1)},
    };
    ino_t before = inode("db");
    for (const auto& r : rows) {
        dialogue d("");
        open_both();
        fio::inject(r.c, r.n, r.err);
        failure f = failure_of([] { copyback("fack"); });
        EXPECT_STREQ(f.word, "fack");
        EXPECT_EQ(said(f.line), r.says);
        fio::clear_injection();
        EXPECT_EQ(d.output(), "") << r.says;  // storage prints nothing
        EXPECT_EQ(box.read("db"), OLD) << r.says;
        EXPECT_EQ(inode("db"), before) << r.says;
        EXPECT_TRUE(temps().empty()) << r.says;
        close_or_fail(pf);
        close_or_fail(pf1);
    }
}

TEST_F(Rewrite, ADirectorySyncThatFailsComesAfterTheRename) {
    dialogue d("");
    open_both();
    fio::inject(fio::call::fsync, 2, EIO);  // the first is the new copy's
    failure f = failure_of([] { copyback("fack"); });
    EXPECT_STREQ(f.word, "fack");
    EXPECT_EQ(said(f.line),
              cannot("sync", directory_of("db"), "Input/output error", holds_new("db")));
    EXPECT_EQ(d.output(), "");       // storage prints nothing
    EXPECT_EQ(box.read("db"), NEU);  // whole, though perhaps not yet on disk
    EXPECT_TRUE(temps().empty());
}

TEST_F(Rewrite, AnOwnerWeMayNotGiveIsNoFault) {
    open_both();
    fio::inject(fio::call::chown, 1, EPERM);
    copyback("fack");
    EXPECT_EQ(box.read("db"), NEU);
}

TEST_F(Rewrite, ASecondHardLinkIsRewrittenInPlace) {
    ASSERT_EQ(::link(box.at("db").c_str(), box.at("other").c_str()), 0);
    ino_t before = inode("db");
    open_both();
    copyback("fack");
    EXPECT_EQ(inode("db"), before);
    EXPECT_EQ(box.read("db"), NEU);
    EXPECT_EQ(box.read("other"), NEU);  // both names see the new content
    EXPECT_TRUE(temps().empty());
}

TEST_F(Rewrite, ADirectoryThatRefusesNewFilesIsRewrittenInPlace) {
    ino_t before = inode("db");
    open_both();
    fio::inject(fio::call::mkstemp, 1, EACCES);
    copyback("fack");
    EXPECT_EQ(inode("db"), before);
    EXPECT_EQ(box.read("db"), NEU);
}

TEST_F(Rewrite, InPlaceTheWorkingCopyIsSyncedBeforeTheDatabaseIsEmptied) {
    ASSERT_EQ(::link(box.at("db").c_str(), box.at("other").c_str()), 0);
    dialogue d("");
    open_both();
    fio::inject(fio::call::fsync, 1, EIO);
    failure f = failure_of([] { copyback("fack"); });
    EXPECT_STREQ(f.word, "fack");
    EXPECT_EQ(said(f.line), cannot("sync", workcopy_for("db"), "Input/output error", IN_TEST1));
    EXPECT_EQ(d.output(), "");  // storage prints nothing
    EXPECT_EQ(box.read("db"), OLD);
}

TEST_F(Rewrite, InPlaceAFailureLeavesTheWholeNewContentInTheWorkingCopy) {
    struct row {
        fio::call c;
        long n;
        int err;
        std::string says;  // the whole line
    };
    // After the working copy's fsync: open "w+" (and its truncation), the count and records
    // written in one block, fsync, close.
    const row rows[] = {
        {fio::call::open, 1, EACCES, cannot("open", "db", "Permission denied", IN_TEST1)},
        {fio::call::truncate, 1, EIO, cannot("open", "db", "Input/output error", IN_TEST1)},
        {fio::call::write, 1, ENOSPC, cannot("write", "db", "No space left on device", IN_TEST1)},
        {fio::call::write, 1, EIO, cannot("write", "db", "Input/output error", IN_TEST1)},
        {fio::call::fsync, 2, EIO, cannot("sync", "db", "Input/output error", IN_TEST1)},
        {fio::call::close, 2, EIO, cannot("close", "db", "Input/output error", IN_TEST1)},
    };
    ASSERT_EQ(::link(box.at("db").c_str(), box.at("other").c_str()), 0);
    for (const auto& r : rows) {
        dialogue d("");
        open_both();
        fio::inject(r.c, r.n, r.err);
        failure f = failure_of([] { copyback("fack"); });
        EXPECT_STREQ(f.word, "fack");
        EXPECT_EQ(said(f.line), r.says);
        fio::clear_injection();
        EXPECT_EQ(d.output(), "") << r.says;  // storage prints nothing
        EXPECT_EQ(box.read("test1.txt"), NEU) << r.says;
        close_or_fail(pf);
        close_or_fail(pf1);
        box.write("db", OLD);  // through the link: both names again
    }
}

TEST_F(Rewrite, ADatabaseThatVanishedIsMadeAnew) {
    open_both();
    fs::remove(box.at("db"));
    copyback("fack");
    EXPECT_EQ(box.read("db"), NEU);
    mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(stat_of("db").st_mode & 07777, 0666 & ~mask);  // as "w+" would have made it
}

TEST_F(Rewrite, CopyoutStopsAtADatabaseShorterThanItsCount) {
    box.write("db", raw::count_word(3) + raw::database(2).substr(2));
    box.write("test1.txt", "");  // nothing in it to keep
    dialogue d("");
    failure f = failure_of([] { copyout("fack2", "fack3"); });
    EXPECT_STREQ(f.word, "fack3");
    EXPECT_EQ(said(f.line), ends_before("db", 3));
    EXPECT_EQ(d.output(), "");  // storage prints nothing
}

// A signal that interrupts one of these before it did anything is no failure: the call is made
// again (a close or an fsync never is).
TEST_F(Rewrite, CallsASignalInterruptsAreMadeAgain) {
    for (fio::call c : {fio::call::open, fio::call::rename, fio::call::chmod, fio::call::chown,
                        fio::call::readlink, fio::call::stat, fio::call::read, fio::call::write}) {
        box.write("db", OLD);
        open_both();
        fio::inject(c, 1, EINTR);
        copyback("fack");
        fio::clear_injection();
        EXPECT_EQ(box.read("db"), NEU) << static_cast<int>(c);
        close_or_fail(pf1);
    }
}

// A read or a write may move fewer bytes than asked, as a system call may: every operation still
// reads and writes each file whole, one piece after another.
TEST_F(Rewrite, ShortReadsAndWritesAreFinishedPieceByPiece) {
    const std::string added =
        raw::count_word(4) + OLD.substr(2) + raw::record(4, "N004", 4, "Q004");
    const std::string edited = [&] {
        std::string s = OLD;
        s.replace(2 + raw::RECLEN, raw::RECLEN, raw::record(2, "E002", 2, "R002"));
        return s;
    }();
    const std::string deleted =
        raw::count_word(2) + raw::standard_record(0, 1) + raw::standard_record(2, 2);
    struct row {
        fio::call c;
        std::size_t most;
        void (*op)();
        const char* input;
        const std::string& want;
        const char* trap;
    };
    const std::string add_in = "1\n" + answers("N004", 4, "Q004"),
                      edit_in = "1\n2\n" + answers("E002", 2, "R002");
    const row rows[] = {
        {fio::call::write, 7, neww, add_in.c_str(), added,
         "the working copy and the new copy in 7s"},
        {fio::call::read, 5, neww, add_in.c_str(), added,
         "the database and the working copy in 5s"},
        {fio::call::any, 1, neww, add_in.c_str(), added, "every byte on its own"},
        {fio::call::any, 3, delet, "1\n2\n", deleted, "a deletion's reads and writes"},
        {fio::call::any, 3, edit, edit_in.c_str(), edited, "an edit reads and writes at once"},
    };
    for (const auto& r : rows) {
        box.write("db", OLD);
        box.write("test1.txt", "");
        dialogue d(r.input);
        st = sp{};  // what a text leaves after its NUL is whatever st held
        fio::reset_counts();
        fio::shorten(r.c, r.most);
        r.op();
        fio::clear_injection();
        EXPECT_EQ(box.read("db"), r.want) << r.trap;
        if (r.op != edit) {
            EXPECT_EQ(box.read("test1.txt"), r.want) << r.trap;
        }
        // A whole file, or a whole record, would have been one call: the pieces were many.
        EXPECT_GT(fio::calls(r.c == fio::call::any ? fio::call::write : r.c), 30) << r.trap;
        EXPECT_TRUE(temps().empty()) << r.trap;
    }
}

// A directory that is there but cannot be opened to lock is no reason to change the database
// unlocked: the operation fails before its first prompt.
TEST_F(Rewrite, ADirectoryThatCannotBeLockedStopsTheChange) {
    dialogue d("");
    fio::inject(fio::call::open, 1, EACCES);
    failure f = failure_of([] { wait_and_lock(locks::DATABASE, "fack"); });
    EXPECT_STREQ(f.word, "fack");
    EXPECT_EQ(said(f.line), cannot("lock", directory_of("db"), "Permission denied"));
}

// The working copy is opened once for the operations that lock it one after another, and its
// stream shares the lock's descriptor; a file put in its place between them is opened anew.
TEST_F(Rewrite, TheWorkingCopyIsOpenedOncePerSession) {
    dialogue d("");
    box.write("test1.txt", "");  // nothing in it to keep
    {
        wait_and_lock first(locks::WORKCOPY, "fack");
        fio::reset_counts();
        open_workcopy("fack");  // emptied on the lock's descriptor
        EXPECT_EQ(fio::calls(fio::call::open), 0);
        close_or_fail(pf1);
    }
    fio::reset_counts();
    { wait_and_lock second(locks::WORKCOPY, "fack"); }
    EXPECT_EQ(fio::calls(fio::call::open), 0);
    EXPECT_EQ(box.read("test1.txt"), "");
    fs::remove(box.at("test1.txt"));
    box.write("test1.txt", NEU);  // another file under the name
    fio::reset_counts();
    {
        wait_and_lock third(locks::WORKCOPY, "fack");
        EXPECT_EQ(fio::calls(fio::call::open), 1);
        open_workcopy("fack");
        close_or_fail(pf1);
    }
    EXPECT_EQ(box.read("test1.txt"), "");  // the file that is there now is the one emptied
}

TEST_F(Rewrite, ADatabaseThatCannotBeLookedAtIsNotRewritten) {
    ASSERT_EQ(::chmod(box.at("db").c_str(), 0600), 0);
    dialogue d("");
    open_both();
    // The rewrite's look at the database: its mode and owner would be lost with it.
    fio::inject(fio::call::stat, 3, EACCES);
    failure f = failure_of([] { copyback("fack"); });
    EXPECT_STREQ(f.word, "fack");
    EXPECT_EQ(said(f.line), cannot("look at", "db", "Permission denied", IN_TEST1));
    fio::clear_injection();
    EXPECT_EQ(box.read("db"), OLD);
    struct stat sb {};
    ::stat(box.at("db").c_str(), &sb);
    EXPECT_EQ(sb.st_mode & 07777, 0600u);
}

// ---- the real program under strace ---------------------------------------------------------
// The index of the first line from `from` on that holds every one of `parts`, or -1.
long find(const std::vector<std::string>& lines, std::initializer_list<std::string> parts,
          long from = 0) {
    for (long i = from; i < static_cast<long>(lines.size()); ++i) {
        const std::string& l = lines[static_cast<std::size_t>(i)];
        if (std::all_of(parts.begin(), parts.end(),
                        [&](const std::string& p) { return l.find(p) != std::string::npos; }))
            return i;
    }
    return -1;
}

TEST(RewriteTraced, SyncRenameSyncBeforeTheMenuComesBack) {
    ASSERT_TRUE(strace_available());
    sandbox box;
    box.write("db", raw::database(1));
    // After the addition the menu comes back and "dir" opens the database again.
    auto t = traced(
        box, open_db("db") + item(1) + "1\n" + answers("N", 1, "Q") + item(5) + KEY + KEY + ESC,
        "openat,fsync,rename");
    const std::string dir = fs::canonical(box.dir).string();
    long copy = find(t, {" fsync(", "<" + dir + "/.db.equipdb-", ">) = 0"});
    long ren = find(t, {" rename(\"./.db.equipdb-", "\", \"db\") = 0"});
    long dirsync = find(t, {" fsync(", "<" + dir + ">) = 0"});
    long next = find(t, {" openat(", "\"db\", O_RDWR|O_NONBLOCK|O_CLOEXEC)"}, ren);
    ASSERT_NE(copy, -1);
    EXPECT_LT(copy, ren);
    EXPECT_LT(ren, dirsync);
    EXPECT_LT(dirsync, next);
    EXPECT_EQ(box.read("db").size(), 210u);
}

TEST(RewriteTraced, ANewDatabaseIsSyncedBeforeTheMenuComesBack) {
    ASSERT_TRUE(strace_available());
    sandbox box;
    auto t =
        traced(box, new_db("n.db") + item(1) + "1\n" + answers("N", 1, "Q") + item(5) + KEY + ESC,
               "openat,fsync");
    const std::string dir = fs::canonical(box.dir).string();
    long create = find(t, {" openat(", "\"n.db\", O_RDWR|O_CREAT|O_NONBLOCK|O_CLOEXEC"});
    long sync = find(t, {" fsync(", "<" + dir + "/n.db>) = 0"});
    long next = find(t, {" openat(", "\"n.db\", O_RDWR|O_NONBLOCK|O_CLOEXEC)"});
    ASSERT_NE(create, -1);
    EXPECT_LT(create, sync);
    EXPECT_LT(sync, next);
    long wc = find(t, {"\"test1.txt\""});  // the working copy only at the end, to empty it
    EXPECT_GT(wc, next);
}

TEST(RewriteEndToEnd, ThroughALinkToAFileWithItsOwnMode) {
    sandbox box;
    fs::create_directory(box.at("sub"));
    box.write("sub/real.db", raw::database(1));
    ASSERT_EQ(::chmod(box.at("sub/real.db").c_str(), 0604), 0);
    fs::create_symlink("sub/real.db", box.at("db"));
    auto r = run(box, open_db("db") + item(1) + "1\n" + answers("N", 1, "Q") + ESC);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fs::is_symlink(box.at("db")));
    EXPECT_EQ(box.read("sub/real.db").size(), 210u);
    struct stat sb {};
    ::stat(box.at("sub/real.db").c_str(), &sb);
    EXPECT_EQ(sb.st_mode & 07777, 0604u);
}

TEST(RewriteEndToEnd, AHardLinkedDatabaseKeepsBothNames) {
    sandbox box;
    box.write("db", raw::database(1));
    ASSERT_EQ(::link(box.at("db").c_str(), box.at("other").c_str()), 0);
    auto r = run(box, open_db("db") + item(4) + "1\n1\n" + ESC);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(box.read("db"), raw::count_word(0));
    EXPECT_EQ(box.read("other"), raw::count_word(0));
}

}  // namespace
