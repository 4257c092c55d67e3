// The key reader's moments for a screen that draws itself: WAITING once before a wait, with the
// output still held, so that what the screen adds goes out with it before the program waits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/run.h"
#include "term/console.h"

namespace {

using kind = con::key_event::kind;

struct pipes {
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    pipes() {
        EXPECT_EQ(::pipe(in), 0);
        EXPECT_EQ(::pipe(out), 0);
        con::attach(in[0], out[1]);
    }
    ~pipes() {
        con::attach(0, 1);
        for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
    }
    void type(const std::string& s) const {
        EXPECT_EQ(::write(in[1], s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }
    // What the program wrote, once some has come (within the tests' patience).
    std::string written() const {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, e2e::PATIENCE_MS) <= 0) return "";
        char b[256];
        ssize_t n = ::read(out[0], b, sizeof b);
        return n > 0 ? std::string(b, static_cast<std::size_t>(n)) : "";
    }
};

TEST(KeyEvents, KeysTypedAheadComeWithNoMomentBetween) {
    pipes p;
    p.type("ab");
    for (char c : {'a', 'b'}) {
        con::key_event e = con::next_key();
        ASSERT_EQ(e.is, kind::KEY);
        EXPECT_EQ(e.code, c);
    }
}

TEST(KeyEvents, WaitingComesOnceAndWhatTheScreenAddsGoesOutBeforeTheWait) {
    pipes p;
    con::emit_raw("held", 4);
    ASSERT_EQ(con::next_key().is, kind::WAITING);  // nothing typed: a wait is next
    con::emit_raw("+drawn", 6);                    // as the screen draws what is new
    con::key_event got{kind::WAITING};
    std::thread reader([&] { got = con::next_key(); });
    EXPECT_EQ(p.written(), "held+drawn");  // out before the read waits
    p.type("c");
    reader.join();
    EXPECT_EQ(got.is, kind::KEY);  // not told again
    EXPECT_EQ(got.code, 'c');
}

TEST(KeyEvents, TheEndOfInputEndsTheReadsWithoutAKey) {
    pipes p;
    ::close(p.in[1]);
    p.in[1] = -1;
    con::key_event e = con::next_key();
    if (e.is == kind::WAITING) e = con::next_key();
    EXPECT_EQ(e.is, kind::END);
    EXPECT_EQ(con::getkey(), con::END_OF_INPUT);
}

}  // namespace
