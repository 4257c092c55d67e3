// What the output leaves open on the terminal, and the bytes that end it: an image string cut
// anywhere is ended so that the terminal reads what follows as it should, and answers nothing.
#include "term/ends.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/graphics.h"
#include "present/pixels.h"
#include "support/imagedecode.h"

namespace {

const std::string ST = "\x1b\\";
const std::string FINAL = "\x1b_Gm=0;" + ST;
const std::string DELETE7 = "\x1b_Ga=d,d=I,i=7,q=2" + ST;
const std::string FIRST = "\x1b_Ga=T,f=24,s=2,v=2,i=7,q=2,m=1;";

// What ends `sent`, written to a fresh stream (or to `s`, which goes on from there).
std::string closing_after(const std::string& sent, ends::stream& s) {
    ends::wrote(s, sent.data(), sent.size());
    std::size_t n = 0;
    const char* p = ends::closing(s, n);
    return std::string(p, n);
}
std::string closing_after(const std::string& sent) {
    ends::stream s;
    return closing_after(sent, s);
}

TEST(Ends, EachCutIsEndedAsItsPlaceNeeds) {
    struct row {
        const char* trap;
        std::string sent, closing;
    };
    const row rows[] = {
        {"nothing open: nothing to add", "text \x1b[0;32;40m\x1b[2J\x1bP0;1q#0~" + ST, ""},
        {"a lone ESC is no string", "text\x1b", ""},
        {"a sixel string cut in its data", "\x1bP0;1q\"1;1;4;6#0;2;0;0;0#0!4", ST},
        {"a sixel string cut in its colour definitions", "\x1bP0;1q#0;2;10", ST},
        {"cut between ESC and \\: only the \\ is missing", "\x1bP0;1q#0~\x1b", "\\"},
        {"kitty's payload cut inside a quad: filled up to 4", FIRST + "AAAAAA",
         "AA" + ST + FINAL + DELETE7},
        {"kitty's payload cut on a quad", FIRST + "AAAA", ST + FINAL + DELETE7},
        {"after a whole chunk with more to come", FIRST + "AAAA" + ST, FINAL + DELETE7},
        {"a later chunk cut in its payload", FIRST + "AAAA" + ST + "\x1b_Gm=1;AAA",
         "A" + ST + FINAL + DELETE7},
        {"a later chunk cut in its keys: m=0 ends the transfer itself",
         FIRST + "AAAA" + ST + "\x1b_Gm=", "0,q=2" + ST + DELETE7},
        {"the last chunk cut: no final chunk after it", FIRST + "AAAA" + ST + "\x1b_Gm=0;AA",
         "AA" + ST + DELETE7},
        {"the transfer ended: nothing open", FIRST + "AAAA" + ST + "\x1b_Gm=0;AAAA" + ST, ""},
        {"cut after i= and before q=2: quiet all the same", "\x1b_Ga=T,f=24,s=2,v=2,i=7",
         ",q=2" + ST + DELETE7},
        {"cut after a key's =", "\x1b_Ga=T,f=", "0,q=2" + ST},
        {"cut on a key's letter", "\x1b_Ga=T,f", "=0,q=2" + ST},
        {"cut right after G", "\x1b_G", "q=2" + ST},
        {"cut in q=: it is made q=2", "\x1b_Ga=T,q=", "2" + ST},
        {"cut after q=2: nothing to add to the keys", "\x1b_Ga=T,q=2,", ST},
        {"an APC that is no graphics command", "\x1b_Zabc", ST},
    };
    for (const row& r : rows) EXPECT_EQ(closing_after(r.sent), r.closing) << r.trap;
}

TEST(Ends, ClosingIsGivenOnceUntilTheProgramsBytesEndWhatWasCut) {
    const std::string image = FIRST + "AAAA" + ST + "\x1b_Gm=0;AAAA" + ST;
    const std::string after = "\x1b[0mtext";
    const std::string all = image + after;
    for (std::size_t cut = 2; cut < image.size(); ++cut) {  // from ESC _ on
        ends::stream s;
        ASSERT_NE(closing_after(all.substr(0, cut), s), "") << cut;
        std::size_t n = 0;
        ends::closing(s, n);
        EXPECT_EQ(n, 0u) << "said twice at " << cut;
        // The rest of the image is dropped, what follows it is written and followed again.
        std::string rest = all.substr(cut);
        std::size_t drop = ends::cut_rest(s, rest.data(), rest.size());
        EXPECT_EQ(drop, image.size() - cut) << cut;
        EXPECT_EQ(ends::cut_rest(s, rest.data() + drop, rest.size() - drop), 0u) << cut;
        ends::wrote(s, rest.data() + drop, rest.size() - drop);
        ends::closing(s, n);
        EXPECT_EQ(n, 0u) << cut;
    }
}

// The encoder's own output, cut at every byte of its first chunks and around each chunk's end:
// with the closing bytes it is a run of whole commands that a strict reader takes, and the last
// transfer is closed.
TEST(Ends, AKittyImageCutAnywhereIsEndedAndClosed) {
    // Pixels of no pattern, so that even compressed they take several chunks.
    std::vector<std::uint8_t> noise(static_cast<std::size_t>(gfx::W) * 48);
    std::uint32_t seed = 12345;
    for (auto& px : noise) px = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 28);
    struct capture final : pix::sink {
        std::string bytes;
        void put(const char* p, std::size_t n) override { bytes.append(p, n); }
    } c;
    pix::kitty(c, noise, {0, 0, gfx::W, 48}, 1, gfx::palette, {9, 0, 0, 0});
    const std::string& s = c.bytes;
    ASSERT_GT(std::count(s.begin(), s.end(), ';'), 2);  // chunks: the cuts below fall in several
    std::vector<std::size_t> cuts;
    for (std::size_t k = 3; k < 200; ++k) cuts.push_back(k);  // from ESC _ G on
    for (std::size_t at = s.find(ST); at != std::string::npos; at = s.find(ST, at + 1))
        for (std::size_t k = at - 3; k <= at + 12 && k < s.size(); ++k) cuts.push_back(k);
    for (std::size_t cut : cuts) {
        std::string closed = s.substr(0, cut) + closing_after(s.substr(0, cut));
        // Cut after the ESC that begins a chunk: the closing's own ESC begins anew.
        if (auto twice = closed.find("\x1b\x1b"); twice != std::string::npos)
            closed.erase(twice, 1);
        // Cut after its ESC _: an empty string, which a terminal passes over.
        if (auto empty = closed.find("\x1b_\x1b\\"); empty != std::string::npos)
            closed.erase(empty, 4);
        std::string error;
        auto cmds = decode::kitty_commands(closed, error);
        ASSERT_EQ(error, "") << "cut at " << cut;
        bool open = false;
        for (const auto& cmd : cmds) {
            auto more = cmd.keys.find("m");
            open = more != cmd.keys.end() && more->second == "1";
            EXPECT_EQ(cmd.payload.size() % 4, 0u) << "cut at " << cut;
        }
        EXPECT_FALSE(open) << "a chunk left open, cut at " << cut;
        if (s.substr(0, cut).find("i=9") != std::string::npos) {
            EXPECT_TRUE(closed.ends_with("\x1b_Ga=d,d=I,i=9,q=2" + ST))
                << "its image deleted " << cut;
        }
    }
}

}  // namespace
