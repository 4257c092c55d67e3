// A terminal's string reply cut at its limit: where the cut falls never hangs on how the bytes
// arrive, so the keys after it are the same whether they came in one read or in two.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "term/input.h"

namespace {

constexpr std::size_t REPLY_CAP = 4096;  // the most bytes of a string reply the decoder takes

// The keys of `s` fed in two pieces, the first `first` bytes long, as two reads would hand it.
std::vector<int> keys_of(const std::string& s, std::size_t first) {
    static con::input in;  // it holds a whole line: too large for the stack
    in.reset();
    std::vector<int> out;
    auto drain = [&] {
        for (int c = 0; in.key(c) == con::input::READY;) out.push_back(c);
    };
    in.feed(reinterpret_cast<const unsigned char*>(s.data()), first);
    drain();
    in.feed(reinterpret_cast<const unsigned char*>(s.data()) + first, s.size() - first);
    in.end();
    drain();
    return out;
}

}  // namespace

TEST(ReplyCut, TheCutNeverHangsOnTheByteAfterIt) {
    // ESC P and its bytes up to the cut, the last of them the ESC of a terminator past it.
    const std::string s = "\x1bP" + std::string(REPLY_CAP - 3, 'a') + "\x1b\\k";
    const std::vector<int> cut_there = {'\\', 'k'};
    EXPECT_EQ(keys_of(s, s.size()), cut_there);
    EXPECT_EQ(keys_of(s, REPLY_CAP), cut_there);
}
