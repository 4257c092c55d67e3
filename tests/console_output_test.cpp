// The console's output of put texts: what goes out is the text as it reads when put, in the
// screen's encoding, however often the same text or the same buffer is put.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "term/console.h"
#include "text/cp866.h"
#include "text/text.h"

namespace {

// The console writing into a file of its own, in the encoding given; put back after.
struct written_to_file {
    bool was_utf8 = text::utf8();
    char path[32] = "/tmp/console-out-XXXXXX";
    int fd = ::mkstemp(path);
    explicit written_to_file(bool utf8) {
        EXPECT_GE(fd, 0);
        text::set_utf8(utf8);
        con::attach(0, fd);
    }
    ~written_to_file() {
        con::attach(0, 1);
        text::set_utf8(was_utf8);
        ::close(fd);
        ::unlink(path);
    }
    std::string all() {
        con::flush();
        std::string s;
        char b[4096];
        for (off_t at = 0;;) {
            ssize_t n = ::pread(fd, b, sizeof b, at);
            if (n <= 0) return s;
            s.append(b, static_cast<std::size_t>(n));
            at += n;
        }
    }
};

std::string screen_form(const std::string& cp, bool utf8) {
    if (!utf8) return cp;
    std::vector<char> b(cp.size() * text::UTF8_MAX + 1);
    return {b.data(), text::to_utf8(cp.data(), cp.size(), b.data(), b.size())};
}

const char* const LETTERS = "введiть тип "_866;

TEST(ConsoleOutput, EveryPutTextGoesOutAsItReadsWhenPut) {
    for (bool utf8 : {true, false}) {
        written_to_file out(utf8);
        std::string want;
        auto put = [&](const char* s) {
            con::put(s);
            want += screen_form(s, utf8);
            // The notice keeps the CP866 text, its last bytes where it is longer than the notice.
            std::string_view notice = con::unread_notice(), text(s);
            std::size_t k = std::min(notice.size(), text.size());
            EXPECT_EQ(notice.substr(notice.size() - k), text.substr(text.size() - k));
        };
        // One buffer filled anew between puts, and put again unchanged.
        char buf[64];
        for (const char* s : {LETTERS, "abc", LETTERS, LETTERS, "", "x\xa0y"}) {
            std::snprintf(buf, sizeof buf, "%s", s);
            put(buf);
            put(buf);
        }
        // Far more texts than are kept, each put twice and then all again: the forms kept are
        // forgotten and made again, and none is taken for another.
        std::vector<std::string> many;
        for (int i = 0; i < 500; ++i) many.push_back(std::string(LETTERS) + std::to_string(i));
        for (int round = 0; round < 2; ++round)
            for (const std::string& s : many) put(s.c_str()), put(s.c_str());
        // Longer than any kept text.
        std::string tall(2000, '\xa0');
        put(tall.c_str());
        put(tall.c_str());
        put(LETTERS);
        // Put after put with no look between, kept forms dropped and made again meanwhile: the
        // notice still holds the last texts put, in order.
        std::string all(con::unread_notice());
        for (int round = 0; round < 2; ++round)
            for (const std::string& s : many) {
                con::put(s.c_str());
                want += screen_form(s, utf8);
                all += s;
            }
        std::string_view notice = con::unread_notice();
        EXPECT_GT(notice.size(), 2 * many.back().size());
        EXPECT_EQ(all.substr(all.size() - std::min(all.size(), notice.size())), notice);
        EXPECT_EQ(out.all(), want) << (utf8 ? "UTF-8" : "CP866");
    }
}

// Ready texts among others that fill the kept forms until they are dropped: each goes out and
// stays in the notice as put would have it, every time.
TEST(ConsoleOutput, AReadyTextGoesOutAsPutWritesIt) {
    static const char* const READY[] = {LETTERS, "abc", "", "x\xa0y\n", "\n\xa0"};
    for (auto [utf8, lasting] :
         {std::pair{true, true}, {true, false}, {false, true}, {false, false}}) {
        written_to_file out(utf8);
        std::vector<std::string> screen;
        for (const char* s : READY) screen.push_back(screen_form(s, utf8));
        std::vector<con::ready_text> ready;
        for (std::size_t i = 0; i < std::size(READY); ++i)
            ready.push_back(
                {READY[i], std::strlen(READY[i]), screen[i].data(), screen[i].size(), lasting});
        std::string want;
        std::vector<std::string> others;
        for (int i = 0; i < 100; ++i) others.push_back(std::string(LETTERS) + std::to_string(i));
        for (int round = 0; round < 3; ++round)
            for (const std::string& o : others)
                for (std::size_t i = 0; i < ready.size(); ++i) {
                    con::put_ready(ready[i]);
                    want += screen[i];
                    std::string_view notice = con::unread_notice(), text(READY[i]);
                    ASSERT_GE(notice.size(), text.size());
                    EXPECT_EQ(notice.substr(notice.size() - text.size()), text);
                    con::put(o.c_str());
                    want += screen_form(o, utf8);
                }
        EXPECT_EQ(out.all(), want) << (utf8 ? "UTF-8" : "CP866") << (lasting ? ", lasting" : "");
    }
}

}  // namespace
