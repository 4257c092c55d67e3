// The program's arguments, and how it ends when its input runs out.
#include <gtest/gtest.h>

#include "support/run.h"
#include "support/texts.h"

namespace {

TEST(Args, HelpAndVersionGoToStdout) {
    e2e::sandbox box;
    auto h = e2e::run(box, "", {}, {"--help"});
    EXPECT_EQ(h.status, 0);
    // A find at position 0 only, so this is a prefix test: the help may go on after the usage
    // text, while the version line below must match whole.
    EXPECT_EQ(h.out.rfind(e2e::USAGE, 0), 0u);
    EXPECT_EQ(h.err, "");
    auto v = e2e::run(box, "", {}, {"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, e2e::VERSION_LINE);
}

TEST(Args, AnyOtherArgumentIsAUsageError) {
    e2e::sandbox box;
    // An unknown option, a bare file name, and a known option with a value attached: an option
    // counts only when the whole word matches.
    for (const char* a : {"-x", "db.bin", "--help=1"}) {
        auto r = e2e::run(box, "", {}, {a});
        EXPECT_EQ(r.status, 2) << a;
        EXPECT_EQ(r.out, "") << a;
        EXPECT_NE(r.err.find(e2e::USAGE), std::string::npos) << a;
    }
    // Each of these is accepted alone; together they are refused like an unknown argument.
    auto two = e2e::run(box, "", {}, {"--help", "--version"});
    EXPECT_EQ(two.status, 2);
    EXPECT_TRUE(std::filesystem::is_empty(box.dir));  // nothing was started
}

TEST(EndOfInput, AtTheFirstKeyEndsWithStatusOne) {
    e2e::sandbox box;
    auto r = e2e::run(box, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, e2e::END_OF_INPUT);
    EXPECT_TRUE(std::filesystem::is_empty(box.dir));
}

TEST(EndOfInput, InTheMiddleOfTheDialogueLeavesFilesAlone) {
    e2e::sandbox box;
    box.write("test1.txt", "keep");
    // The answer 1 asks for a new database, and the input ends where its name is due. A session
    // that ends normally leaves test1.txt, the working copy, empty, so "keep" shows that this one
    // never touched it.
    auto r = e2e::run(box, "k1\n");  // the title key, then the answer 1, then nothing
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, e2e::END_OF_INPUT);
    EXPECT_EQ(box.read("test1.txt"), "keep");
}

}  // namespace
