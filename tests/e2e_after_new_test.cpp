// Items 2 to 5 stay shut for a newly named database until "new" has written it, then act.
#include <gtest/gtest.h>

#include <string>

#include "support/records.h"
#include "support/run.h"
#include "support/texts.h"

namespace {

using namespace e2e;

TEST(AfterNew, EditSearchAndDirActOnceNewHasRun) {
    sandbox box;
    std::string none_selected = "0";  // type pattern off
    for (int i = 0; i < raw::NNUMBERS; ++i) none_selected += " 0";
    none_selected += " 0\n";  // supplier pattern off
    const std::string script = new_db("n.db") + item(2) + item(3) + item(5) +  // shut: nothing
                               item(1) + "1\n" + answers("A", 1, "P") +        // writes n.db
                               item(2) + "1\n1\n" + answers("B", 5, "Q") +     // edit acts
                               item(3) + none_selected + KEY + KEY +           // search acts
                               item(5) + KEY;                                  // dir acts
    auto r = run(box, script);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, created().size() + ADD_COUNT.size()), created() + ADD_COUNT);
    EXPECT_NE(r.out.find(EDIT_COUNT), std::string::npos);
    EXPECT_NE(r.out.find(SELECT_HELP), std::string::npos);
    // Shown twice, by the selection and by the listing, with the edited values.
    std::string shown = TYP_SHOWN + "B" + D_SHOWN;
    auto first = r.out.find(shown);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(r.out.find(shown, first + 1), std::string::npos);
    EXPECT_EQ(box.read("n.db"), raw::count_word(1) + raw::record(1, "B", 5, "Q"));
}

}  // namespace
