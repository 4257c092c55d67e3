// The program's flow end to end: start-up dialogue, existence test, menu gating, the end.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "support/run.h"
#include "support/texts.h"

namespace {

using namespace e2e;

TEST(Flow, OtherAnswersAskAgainWithoutAName) {
    sandbox box;
    auto r = run(box, KEY + "0\n3\n-1\n1 new.db\n" + KEY + ESC);
    EXPECT_EQ(r.out, START + START + START + START + NEWNAME + OK);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(Flow, NotAnIntegerIsRefusedWithAMessage) {
    sandbox box;
    auto r = run(box, KEY + "abc 1\n1.5\n1 new.db\n" + KEY + ESC);
    EXPECT_EQ(r.out, START + NOT_NUMBER + START + NOT_NUMBER + START + NEWNAME + OK);
    EXPECT_EQ(r.status, 0);
}

TEST(Flow, AnswerAndNameOnOneLine) {
    sandbox box;
    box.write("name", std::string("\0\0", 2));
    auto r = run(box, open_db("name") + ESC);
    EXPECT_EQ(r.out, opened());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(box.read("name"), std::string("\0\0", 2));
    EXPECT_EQ(box.read("test1.txt"), "");
}

TEST(Flow, MissingDatabaseFailsTheExistenceTest) {
    sandbox box;
    auto r = run(box, open_db("missing"));
    EXPECT_EQ(r.out, START + OLDNAME + FACK);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, cannot("open", "missing", "No such file or directory"));
    EXPECT_FALSE(box.exists("test1.txt"));
}

TEST(Flow, NewDatabaseThenExitCreatesOnlyTheEmptyWorkingCopy) {
    sandbox box;
    box.write("test1.txt", "left from before");
    auto r = run(box, new_db("fresh.db") + item(6));
    EXPECT_EQ(r.out, created());
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(box.exists("fresh.db"));
    ASSERT_TRUE(box.exists("test1.txt"));
    EXPECT_EQ(box.read("test1.txt"), "");
}

TEST(Flow, EscEndsLikeExit) {
    sandbox box;
    auto r = run(box, new_db("fresh.db") + DOWN + DOWN + ESC);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(box.exists("test1.txt"));
}

TEST(Flow, EndOfInputAtTheMenuIsTheNormalEnd) {
    sandbox box;
    auto r = run(box, new_db("fresh.db"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(box.exists("test1.txt"));
}

TEST(Flow, ItemsTwoToFiveDoNothingForANewName) {
    sandbox box;
    box.write("old.db", std::string("\x01\x00", 2) + std::string(104, '\0'));
    auto r = run(box, new_db("old.db") + item(2) + item(3) + item(4) + item(5) + ESC);
    EXPECT_EQ(r.out, created());  // no prompt, no listing, no key wait
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(box.read("old.db").size(), 106u);  // named, but not replaced until "new" runs
}

TEST(Flow, ExitFailsWhenTheWorkingCopyCannotBeMade) {
    sandbox box;
    std::filesystem::create_directory(box.at("test1.txt"));
    auto r = run(box, new_db("fresh.db") + ESC);
    EXPECT_EQ(r.out, created() + FACK);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, cannot("open", "test1.txt", "Is a directory"));
}

TEST(Flow, LongNameIsRefusedNotCut) {
    sandbox box;
    std::string n20(20, 'a'), n19(19, 'b');
    auto r = run(box, KEY + "1 " + n20 + "\n" + n19 + "\n" + KEY + ESC);
    EXPECT_EQ(r.out, START + NEWNAME + too_long(19) + NEWNAME + OK);
    EXPECT_EQ(r.status, 0);
}

TEST(Flow, TheWorkingCopyIsNoDatabaseName) {
    sandbox box;
    std::filesystem::create_directory(box.at("sub"));
    box.write("test1.txt", "");
    std::filesystem::create_symlink("test1.txt", box.at("link"));
    const std::string refused = WORKCOPY_NAME;
    // Plain, through the current directory, through a detour, and a link to the same file;
    // sub/test1.txt is another file and is allowed.
    auto r = run(
        box, KEY + "1 test1.txt\n./test1.txt\nsub/../test1.txt\nlink\nsub/test1.txt\n" + KEY + ESC);
    EXPECT_EQ(r.out, START + NEWNAME + refused + NEWNAME + refused + NEWNAME + refused + NEWNAME +
                         refused + NEWNAME + OK);
    EXPECT_EQ(r.status, 0);
}

TEST(Flow, Utf8NamesAreStoredOnDiskAsUtf8) {
    sandbox box;
    box.write("\xd0\xb1\xd0\xb4imya", std::string("\0\0", 2));  // "бдimya", Latin i
    // Typed with the Ukrainian і, which the program takes as the Latin i.
    auto r = run(box, KEY + "2 \xd0\xb1\xd0\xb4\xd1\x96mya\n" + KEY + ESC, {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, to_utf8(opened()));
}

// ---- on a terminal -------------------------------------------------------------------------
TEST(FlowTerminal, TitleNewMenuMovesAndEsc) {
    sandbox box;
    terminal t(box, 24, 80);
    ASSERT_TRUE(t.wait_for("\x1b[?1049h"));
    t.type("k");
    ASSERT_TRUE(t.wait_for(START_LAST));
    std::size_t mark = t.screen().size();
    t.type("1\r");
    ASSERT_TRUE(t.wait_for(on_screen(NEWNAME), PATIENCE_MS, mark));
    t.type("t.db\r");
    ASSERT_TRUE(t.wait_for(OK));
    mark = t.screen().size();
    t.type("k");
    ASSERT_TRUE(t.wait_for(MENU_LAST, PATIENCE_MS, mark));
    std::string menu = t.screen().substr(mark);
    for (const char* l : MENU_ITEMS) EXPECT_NE(menu.find(l), std::string::npos) << l;
    EXPECT_NE(menu.find("\x1b[?1049h"), std::string::npos);  // the menu is on the alternate screen
    mark = t.screen().size();
    t.type(DOWN);
    ASSERT_TRUE(t.wait_for(MENU_ITEMS[1], PATIENCE_MS, mark));
    std::string moved = t.screen().substr(mark);
    EXPECT_NE(moved.find(MENU_ITEMS[0]), std::string::npos);  // only the two labels drawn again
    EXPECT_EQ(moved.find(MENU_ITEMS[2]), std::string::npos);
    t.type(UP);
    t.type(ESC);
    EXPECT_EQ(t.wait(), 0);
    EXPECT_NE(t.screen().rfind("\x1b[?1049l"), std::string::npos);
    EXPECT_TRUE(same_modes(t.modes(), t.start_modes()));
    EXPECT_EQ(box.read("test1.txt"), "");
}

// A window too small for the screens says so, in place of the screen, and the session waits
// for it to grow: keys typed meanwhile are kept for the screen that follows.
TEST(FlowTerminal, AWindowTooSmallWaitsForItToGrow) {
    const std::string small = too_small(60, 20);
    struct row {
        const char* where;
        bool at_title;  // shrunk before the program starts, or at the menu
    };
    for (const row& w : {row{"at the title page", true}, row{"at the menu", false}}) {
        sandbox box;
        box.write("db", std::string("\0\0", 2));  // an empty database, so "edit" acts
        terminal t(box, w.at_title ? 20 : 24, w.at_title ? 60 : 80);
        std::size_t mark = 0;
        if (w.at_title) {
            ASSERT_TRUE(t.wait_for(small)) << w.where;
            t.type("k");  // kept for the title page
            t.resize(24, 80);
            ASSERT_TRUE(t.wait_for(START_LAST)) << w.where;  // the page came, and took its key
            t.type("2 db\r");
            ASSERT_TRUE(t.wait_for(OK)) << w.where;
            mark = t.screen().size();
            t.type("k");
            ASSERT_TRUE(t.wait_for(MENU_LAST, PATIENCE_MS, mark)) << w.where;
        } else {
            ASSERT_NE(to_menu(t, "2 db"), std::string::npos);
        }
        // Shrunk at the menu.
        mark = t.screen().size();
        t.resize(20, 60);
        t.type(DOWN);  // typed while too small: the menu takes it once it is back
        ASSERT_TRUE(t.wait_for(small, PATIENCE_MS, mark)) << w.where;
        mark = t.screen().size();
        t.resize(30, 100);
        ASSERT_TRUE(t.wait_for(MENU_LAST, PATIENCE_MS, mark)) << w.where;  // the menu drawn anew
        t.type("\r");  // Enter on "edit", where the kept Down moved the highlight
        ASSERT_TRUE(t.wait_for(EDIT_WORD, PATIENCE_MS, mark)) << w.where;  // edit's count prompt
        t.type("0\r");
        ASSERT_TRUE(t.wait_for(MENU_LAST, PATIENCE_MS, t.screen().size() - 1)) << w.where;
        t.type(ESC);
        EXPECT_EQ(t.wait(), 0) << w.where;
        EXPECT_TRUE(same_modes(t.modes(), t.start_modes())) << w.where;
    }
}

}  // namespace
