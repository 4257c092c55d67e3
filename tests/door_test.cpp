// The one way out: a failure thrown below the shell is said once by run(), with its status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "shell/shell.h"
#include "storage/storage.h"
#include "support/dialogue.h"
#include "support/texts.h"

namespace {

using namespace e2e;

int fails_with_word(int, char**) { throw failed("fack", "cannot open %s: %s", "db", "gone"); }
int fails_silently(int, char**) { throw failure{}; }
int refuses(int, char**) { return 2; }

// A failure in the middle of a failure's way out: the file it holds back cannot be written.
char scratch[] = "/tmp/equipdb-door-XXXXXX";
int fails_and_cannot_settle(int, char**) {
    pf1 = open_or_fail(scratch, "r+", "fack2");
    fio::fwrite("x", 1, 1, pf1);  // waits in the block
    fio::inject(fio::call::write, 1, ENOSPC);
    throw failed("", "end of input");
}

TEST(Door, AFailureIsSaidOnceWithItsWordAndItsLine) {
    ::close(::mkstemp(scratch));
    struct row {
        const char* trap;
        int (*command)(int, char**);
        int status;
        const char* out;
        std::string err;
    };
    const row rows[] = {
        {"word on stdout, one line on stderr", fails_with_word, FAILED, "fack",
         cannot("open", "db", "gone")},
        {"a failure said already: nothing more", fails_silently, FAILED, "", ""},
        {"a status that is no failure passes through", refuses, 2, "", ""},
        {"the files' writes still settle after it, and fail in turn", fails_and_cannot_settle,
         FAILED, "fack2", END_OF_INPUT + cannot("write", scratch, "No space left on device")},
    };
    for (const row& r : rows) {
        dialogue d("");
        ::testing::internal::CaptureStderr();
        int status = run(r.command, 0, nullptr);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, r.status) << r.trap;
        EXPECT_EQ(d.output(), r.out) << r.trap;
        EXPECT_EQ(err, r.err) << r.trap;
        EXPECT_EQ(pf1, nullptr) << r.trap;  // given up, not left to be written again
        fio::clear_injection();
    }
    ::unlink(scratch);
}

}  // namespace
