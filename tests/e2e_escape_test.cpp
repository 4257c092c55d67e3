// Esc over a slow link: the bytes of an arrow key that arrive apart are still the arrow while
// the pause between them is shorter than the Esc pause (100 ms, or ESCDELAY), and a lone Esc
// is Esc once the pause has passed.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/records.h"
#include "support/run.h"
#include "support/texts.h"

namespace {

using namespace e2e;

struct row {
    const char* what;
    std::vector<std::string> env;
    int apart_ms;  // between the ESC of the down arrow and its "[B"
    bool arrow;    // the arrow moved the highlight (else Esc left the menu)
};

TEST(EscPause, AnArrowsBytesApartAreStillTheArrow) {
    const row rows[] = {
        {"20 ms apart, the default pause", {}, 20, true},
        {"20 ms apart, ESCDELAY=2000", {"ESCDELAY=2000"}, 20, true},
        {"1 s apart, ESCDELAY=10", {"ESCDELAY=10"}, 1000, false},
    };
    for (const row& r : rows) {
        sandbox box;
        box.write("db", raw::database(1));
        std::vector<std::string> env = r.env;
        env.push_back("EQUIPDB_GRAPHICS=cells");
        terminal t(box, 24, 80, env);
        std::size_t mark = to_menu(t, "2 db");
        ASSERT_NE(mark, std::string::npos) << r.what;
        t.type(ESC);
        std::this_thread::sleep_for(std::chrono::milliseconds(r.apart_ms));
        t.type("[B\r");  // Enter on the second item: editing asks how many records
        if (r.arrow) {
            EXPECT_TRUE(t.wait_for(EDIT_WORD, PATIENCE_MS, mark)) << r.what;
            t.signal(SIGTERM);
            t.wait();
        } else {
            EXPECT_EQ(t.wait(), 0) << r.what;  // Esc: the program has ended
            EXPECT_EQ(t.screen().find(EDIT_WORD, mark), std::string::npos) << r.what;
        }
    }
}

TEST(EscPause, ANonsenseEscdelayIsSaidAndTheDefaultHolds) {
    sandbox box;
    box.write("db", raw::database(1));
    terminal t(box, 24, 80, {"EQUIPDB_GRAPHICS=cells", "ESCDELAY=soon"});
    ASSERT_TRUE(t.wait_for(escdelay_refused("soon")));
    std::size_t mark = to_menu(t, "2 db");
    ASSERT_NE(mark, std::string::npos);
    t.type(ESC);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    t.type("[B\r");
    EXPECT_TRUE(t.wait_for(EDIT_WORD, PATIENCE_MS, mark));
    t.signal(SIGTERM);
    t.wait();
}

}  // namespace
