// Hostile input end to end: huge lines at the real prompts, endless escape sequences, a prompt
// refused again and again. The transcript and the file bytes show nothing split or lost.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp866.h"
#include "support/db.h"
#include "support/run.h"
#include "support/texts.h"

namespace {

using namespace e2e;

TEST(HostileEndToEnd, ARefusedCountDropsItsWholeLine) {
    // Once the line was split at 16 KiB: "1" and "2" answered the next prompts and record 2 went.
    sandbox box;
    box.write("db", database(3));
    auto r = run(box, open_db("db") + item(4) + std::string(16383, 'x') + " 1 2\n1\n3\n" + ESC);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, opened() + DCOUNT + NOT_NUMBER + DCOUNT + DNUM);
    EXPECT_EQ(box.read("db"), count_word(2) + std_record(0, 1) + std_record(1, 2));
}

TEST(HostileEndToEnd, BlanksBeforeANumberLoseNoDigit) {
    // Once the 16,384th byte of a line was lost: "12" after 16,383 blanks was stored as 2.
    sandbox box;
    std::string rest = answers("N", 1, "P");
    rest = rest.substr(rest.find(" 2 "));  // the numbers after the diameter, and the supplier
    auto r = run(
        box, new_db("n.db") + item(1) + "1\nN\n" + std::string(16383, ' ') + "12\n" + rest + ESC);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string rec = box.read("n.db").substr(2, RECLEN);
    float d = 0;
    std::memcpy(&d, rec.data() + 12, 4);
    EXPECT_EQ(d, 12.0f);
}

TEST(HostileEndToEnd, AnEditPromptRefusedOftenIsPrintedAgainEachTime) {
    sandbox box;
    box.write("db", database(1));
    std::string typed;
    for (int k = 0; k < 6; ++k) typed += "ABCDEFGHIJ\n";
    auto r = run(box, open_db("db") + item(2) + "1\n1\n" + typed + answers("T", 1, "P") + ESC);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string prompt = "\n\nвведiть тип (T001)  "_866;
    const std::string refusal = "\nзадовгий текст, не бiльше 9 символiв "_866;
    std::string want;
    for (int k = 0; k < 6; ++k) want += prompt + refusal;
    EXPECT_NE(r.out.find(want + prompt), std::string::npos);
}

TEST(HostileEndToEnd, AnEndlessEscapeSequenceIsCutAndTheMenuGoesOn) {
    // Once 16,382 parameter bytes kept the key reader spinning for ever.
    sandbox box;
    auto r = run(box, new_db("n.db") + "\x1b[" + std::string(16382, '0') + ESC);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, created());
}

}  // namespace
