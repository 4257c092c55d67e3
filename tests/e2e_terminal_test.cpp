// The program on a terminal: its colours, and its output in few writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/records.h"
#include "support/run.h"
#include "support/texts.h"

namespace {

using namespace e2e;

// Runs to the menu on a terminal and returns what the menu's first drawing sent.
std::string menu_bytes(std::vector<std::string> env) {
    sandbox box;
    terminal t(box, 24, 80, std::move(env));
    std::size_t mark = to_menu(t, "1 a.db");
    EXPECT_NE(mark, std::string::npos);
    std::string s = t.screen().substr(mark);
    t.type(ESC);
    EXPECT_EQ(t.wait(), 0);
    return s;
}

// The menu's first label is highlighted (palette 2, green), the second is not (palette 15,
// bright white): as palette numbers in ANSI order, as exact shades, or, without colours, reversed.
TEST(TerminalColours, TheHighlightInEachColourMode) {
    struct row {
        const char* what;
        std::vector<std::string> env;
        std::vector<std::string> has, lacks;
    };
    const row rows[] = {
        {"palette colours in ANSI order",
         {"NO_COLOR", "COLORTERM"},
         {"\x1b[0;32;40mnew", "\x1b[0;97;40medit"},
         {}},
        {"exact shades on true colour",
         {"NO_COLOR", "COLORTERM=truecolor"},
         {"38;2;0;170;0;48;2;0;0;0mnew", "38;2;255;255;255;48;2;0;0;0medit"},
         {}},
        {"NO_COLOR shows the highlight reversed",
         {"NO_COLOR=1"},
         {"\x1b[0;7mnew", "\x1b[0medit"},
         {"38;", ";32"}},
    };
    for (const row& r : rows) {
        const std::string s = menu_bytes(r.env);
        for (const std::string& h : r.has) EXPECT_NE(s.find(h), std::string::npos) << r.what;
        for (const std::string& l : r.lacks) EXPECT_EQ(s.find(l), std::string::npos) << r.what;
    }
}

// Piped, the output waits until the program would wait for input: a whole script's dialogue
// leaves in very few writes.
TEST(Scripted, OutputGoesOutInFewWrites) {
    ASSERT_TRUE(strace_available());
    sandbox box;
    box.write("db", sp_file(sp_samples(3)));
    std::string log = box.at("trace").string();
    auto r = run(box, open_db("db") + item(5) + "kkk" + item(5) + "kkk", {}, {},
                 {"strace", "-f", "-e", "trace=write", "-o", log});
    EXPECT_EQ(r.status, 0);
    int writes = 0;
    for (const std::string& line : trace_lines(log))
        if (line.find("write(1,") != std::string::npos) ++writes;
    EXPECT_GE(writes, 1);
    EXPECT_LE(writes, 2);
}

}  // namespace
