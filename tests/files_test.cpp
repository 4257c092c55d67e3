// The file layer and the database accesses on real files in a temp dir.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "storage/storage.h"
#include "support/dialogue.h"
#include "support/run.h"
#include "support/texts.h"

namespace {

struct Files : ::testing::Test {
    e2e::sandbox box;
    std::string path(const char* name) { return box.at(name).string(); }
    void TearDown() override { fio::clear_injection(); }
};

TEST_F(Files, ReadWriteModeNeedsTheFile) {
    errno = 0;
    EXPECT_EQ(fio::fopen(path("missing").c_str(), "r+"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(box.exists("missing"));
}

TEST_F(Files, CreateModeTruncates) {
    box.write("db", "old contents");
    fio::stream* f = fio::fopen(path("db").c_str(), "w+");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(box.read("db"), "");
    fio::fclose(f);
}

TEST_F(Files, ADirectoryIsNoFile) {
    std::filesystem::create_directory(box.at("dir"));
    EXPECT_EQ(fio::fopen(path("dir").c_str(), "r+"), nullptr);
    EXPECT_EQ(errno, EISDIR);
}

TEST_F(Files, RecordsLieAtTheirOffsets) {
    fio::stream* f = fio::fopen(path("db").c_str(), "w+");
    ASSERT_NE(f, nullptr);
    wrcount(f, 3);
    for (int i = 0; i < 3; ++i) {
        st = sp{};
        st.n = static_cast<std::int16_t>(i + 1);
        std::strcpy(st.typ, "T");
        wrrec(f, i);
    }
    EXPECT_EQ(rdcount(f), 3);
    ASSERT_TRUE(rdrec(f, 1));
    EXPECT_EQ(st.n, 2);
    fio::fclose(f);
    std::string b = box.read("db");
    ASSERT_EQ(b.size(), 2u + 3 * 104);
    EXPECT_EQ(e2e::hex(b, 0, 2), "03 00");
    EXPECT_EQ(e2e::hex(b, 2 + 104 * 2, 2), "03 00");  // record 3 begins at 210
}

TEST_F(Files, ShortReadIsTheEndNotAnError) {
    box.write("db", std::string("\x05\x00", 2) + std::string(50, 'x'));
    fio::stream* f = fio::fopen(path("db").c_str(), "r+");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(rdcount(f), 5);
    st.n = 77;
    EXPECT_FALSE(rdrec(f, 0));  // half a record: st keeps what it held
    EXPECT_EQ(st.n, 77);
    EXPECT_EQ(f->err, 0);
    fio::fclose(f);
}

TEST_F(Files, EmptyFileCountsZero) {
    box.write("db", "");
    fio::stream* f = fio::fopen(path("db").c_str(), "r+");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(rdcount(f), 0);
    fio::fclose(f);
}

TEST_F(Files, InjectedFailureIsReportedWithItsErrno) {
    box.write("db", "0123456789");
    fio::stream* f = fio::fopen(path("db").c_str(), "r+");
    ASSERT_NE(f, nullptr);
    f->direct = true;  // each write at once, so the second call is the second write
    fio::inject(fio::call::write, 2, EIO);
    char b[4] = "abc";
    EXPECT_EQ(fio::fwrite(b, 1, 3, f), 3u);  // the first write goes through
    EXPECT_EQ(fio::fwrite(b, 1, 3, f), 0u);  // the second is the one that fails
    EXPECT_EQ(f->err, EIO);
    fio::inject(fio::call::open, 1, ENOSPC);
    errno = 0;
    EXPECT_EQ(fio::fopen(path("db").c_str(), "r+"), nullptr);
    EXPECT_EQ(errno, ENOSPC);
    fio::fclose(f);
}

TEST_F(Files, WritesThatCouldNotGoOutFailEveryLaterFlush) {
    fio::stream* f = fio::fopen(path("db").c_str(), "w+");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fio::fwrite("abc", 1, 3, f), 3u);  // into the block: nothing can fail yet
    fio::inject(fio::call::write, 1, ENOSPC);
    EXPECT_EQ(fio::flush(f), -1);
    EXPECT_EQ(f->err, ENOSPC);
    fio::clear_injection();
    EXPECT_EQ(fio::fwrite("def", 1, 3, f), 3u);
    EXPECT_EQ(fio::flush(f), -1);  // "def" must not look written when "abc" was lost
    EXPECT_EQ(fio::fclose(f), -1);
}

// A whole database goes in and out of its block in one call each; the count word written
// after its records (as deleting writes it) joins them.
TEST_F(Files, AWholeDatabaseIsOneReadAndOneWrite) {
    box.write("db", std::string(2 + 104 * 316, 'x'));
    fio::stream* in = fio::fopen(path("db").c_str(), "r+");
    ASSERT_NE(in, nullptr);
    fio::stream* out = fio::fopen(path("copy").c_str(), "w+");
    ASSERT_NE(out, nullptr);
    fio::reset_counts();
    shape s = look(in);
    seekfirst(in);
    for (int i = 0; i < 316; ++i) {
        ASSERT_TRUE(rdnext(in));
        wrrec(out, i);
    }
    wrcount(out, s.count);
    close_or_fail(out);
    EXPECT_EQ(fio::calls(fio::call::read), 1);
    EXPECT_EQ(fio::calls(fio::call::write), 1);
    fio::fclose(in);
    EXPECT_EQ(box.read("copy"), box.read("db"));
}

TEST_F(Files, ALargerFilePassesThroughTheBlockInPieces) {
    const std::size_t big = 5 * fio::BLOCK + 17;
    std::string bytes(big, '\0');
    for (std::size_t i = 0; i < big; ++i) bytes[i] = static_cast<char>(i * 7);
    box.write("db", bytes);
    fio::stream* f = fio::fopen(path("db").c_str(), "r+");
    ASSERT_NE(f, nullptr);
    fio::reset_counts();
    std::string got(big, '\0');
    for (std::size_t at = 0; at < big; at += 104) {
        std::size_t n = std::min<std::size_t>(104, big - at);
        ASSERT_EQ(fio::fread(&got[at], 1, n, f), n) << at;
    }
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(fio::calls(fio::call::read), 6);  // a block at a time
    fio::fclose(f);
}

// "w+" truncates only once the open's look says a regular file, and only one with bytes in it.
TEST_F(Files, SeamCountsEveryCall) {
    for (const char* had : {"", "old bytes"}) {
        if (*had) box.write("db", had);
        fio::reset_counts();
        fio::stream* f = fio::fopen(path("db").c_str(), "w+");
        ASSERT_NE(f, nullptr);
        wrcount(f, 0);
        EXPECT_EQ(fio::length(f), 2);  // known without another look
        fio::fclose(f);
        const long cut = *had ? 1 : 0;
        EXPECT_EQ(fio::calls(fio::call::open), 1) << had;
        EXPECT_EQ(fio::calls(fio::call::stat), 1) << had;  // the open's look: a regular file?
        EXPECT_EQ(fio::calls(fio::call::truncate), cut) << had;
        EXPECT_EQ(fio::calls(fio::call::write), 1) << had;
        EXPECT_EQ(fio::calls(fio::call::close), 1) << had;
        EXPECT_EQ(fio::calls(fio::call::any), 4 + cut) << had;
        EXPECT_EQ(box.read("db"), std::string(2, '\0')) << had;
    }
}

// What a stream knows of its file is not asked again: a whole database is read once, its length
// comes from the open's look, and nothing is read at or past its end.
TEST_F(Files, NothingIsAskedThatTheStreamKnows) {
    box.write("db", std::string(2 + 104 * 3, 'x'));
    fio::stream* f = fio::fopen(path("db").c_str(), "r+");
    ASSERT_NE(f, nullptr);
    fio::reset_counts();
    char b[4096];
    EXPECT_EQ(fio::length(f), 2 + 104 * 3);
    EXPECT_EQ(fio::fread(b, 1, sizeof b, f), 2u + 104 * 3);
    EXPECT_EQ(fio::fread(b, 1, sizeof b, f), 0u);  // at the end: no read
    EXPECT_EQ(fio::calls(fio::call::stat), 0);
    EXPECT_EQ(fio::calls(fio::call::read), 1);
    EXPECT_EQ(fio::truncate(f), 0);
    EXPECT_EQ(fio::truncate(f), 0);  // empty already: not cut again
    EXPECT_EQ(fio::length(f), 0);
    EXPECT_EQ(fio::calls(fio::call::truncate), 1);
    fio::fclose(f);
    EXPECT_EQ(box.read("db"), "");
}

// A direct stream (an edit's) reads the file in one piece but writes each record at once, and a
// record read again after its write is the one written.
TEST_F(Files, ADirectStreamWritesAtOnceAndReadsWhatItWrote) {
    const std::string old = std::string(2, 'c') + std::string(104 * 3, 'x');
    box.write("db", old);
    fio::stream* f = fio::fopen(path("db").c_str(), "r+");
    ASSERT_NE(f, nullptr);
    f->direct = true;
    fio::reset_counts();
    char b[104];
    ASSERT_EQ(fio::fread(b, 2, 1, f), 1u);
    const std::string rec(104, 'y');
    ASSERT_EQ(fio::fseek(f, 2 + 104), 0);
    ASSERT_EQ(fio::fwrite(rec.data(), 104, 1, f), 1u);
    EXPECT_EQ(box.read("db"), old.substr(0, 2 + 104) + rec + old.substr(2 + 208));  // at once
    ASSERT_EQ(fio::fseek(f, 2 + 104), 0);
    ASSERT_EQ(fio::fread(b, 104, 1, f), 1u);
    EXPECT_EQ(std::string(b, 104), rec);
    EXPECT_EQ(fio::calls(fio::call::read), 1);
    EXPECT_EQ(fio::calls(fio::call::write), 1);
    fio::fclose(f);
}

// A failed read or write is a failure with the file's failure word, its stream given up.
TEST_F(Files, FailedWriteFailsWithTheWord) {
    std::string db = path("db");
    failure f = e2e::failure_of([&] {
        fio::stream* s = open_or_fail(db.c_str(), "w+", "fack1");
        fio::inject(fio::call::write, 1, ENOSPC);
        wrcount(s, 0);
        close_or_fail(s);  // the write waited in the block until here
    });
    EXPECT_STREQ(f.word, "fack1");
    EXPECT_EQ(e2e::said(f.line), e2e::cannot("write", db, "No space left on device"));
}

// Every open of the file layer, with descriptor 0 closed as a program's stdin may be: each
// refuses the number it was given (a database there would take what is meant for the dialogue),
// and leaves no file behind that it made.
TEST_F(Files, NoOpenTakesAStandardDescriptor) {
    struct row {
        const char* what;
        std::function<bool()> opens;  // true when it gave something open
    };
    const std::string db = path("db"), dir_db = path("d/db");
    fio::stream* f = nullptr;
    char tmp[fio::PATH_CAP];
    bool made = false;
    const row rows[] = {
        {"a database, r+", [&] { return (f = fio::fopen(db.c_str(), "r+")) != nullptr; }},
        {"a database, w+", [&] { return (f = fio::fopen(db.c_str(), "w+")) != nullptr; }},
        {"a temporary file",
         [&] { return fio::mktemp_beside(db.c_str(), f, tmp, sizeof tmp) != fio::made::FAILED; }},
        {"a lock's file", [&] { return fio::open_lockable(db.c_str(), made) >= 0; }},
        {"a database to lock", [&] { return fio::open_to_lock(db.c_str()) >= 0; }},
        {"a directory to lock", [&] { return fio::open_dir_of(dir_db.c_str()) >= 0; }},
        {"a directory to sync", [&] { return fio::fsync_dir_of(dir_db.c_str()) == 0; }},
    };
    std::filesystem::create_directory(box.at("d"));
    for (const row& r : rows) {
        box.write("db", "old contents");
        int saved = ::dup(0);
        ASSERT_GE(saved, 3);
        ::close(0);
        errno = 0;
        bool opened = r.opens();
        int e = errno;
        bool still_closed = ::fcntl(0, F_GETFD) < 0;
        ::dup2(saved, 0);
        ::close(saved);
        EXPECT_FALSE(opened) << r.what;
        EXPECT_EQ(e, EBADF) << r.what;
        EXPECT_TRUE(still_closed) << r.what;
        EXPECT_EQ(box.read("db"), "old contents") << r.what;
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& x : std::filesystem::directory_iterator(box.dir))
            ++entries;
        EXPECT_EQ(entries, 2u) << r.what << ": db and d, nothing more";
    }
}

}  // namespace
