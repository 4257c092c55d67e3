// Editing records in place, end to end: the dialogue as printed and the file bytes after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "storage/storage.h"
#include "support/records.h"
#include "support/run.h"
#include "support/texts.h"

namespace {

using namespace e2e;

// ---- records and files ---------------------------------------------------------------------
// Every byte a record's fields do not cover is this, so an edit that loses the bytes after a
// text's NUL shows in the file.
constexpr unsigned char LEFTOVER = 0x5A;

const sp R1 = sp_record(1, every_field("first", 10, "alpha"), LEFTOVER);
const sp R2 = sp_record(2, every_field("second", 20, "beta"), LEFTOVER);
const sp R3 = sp_record(3, every_field("third", 30, "gamma"), LEFTOVER);
const std::string THREE = sp_file({R1, R2, R3});

// ---- the dialogue --------------------------------------------------------------------------
// The edit prompts of a record showing its current values, in dialogue order.
std::string prompts(const sp& r) { return edit_prompts_of(r); }

// Opens "db", chooses "edit", answers the count and the numbers.
std::string edit_script(const std::vector<int>& list) {
    std::string s = open_db("db") + item(2) + std::to_string(list.size()) + "\n";
    for (int k : list) s += std::to_string(k) + "\n";
    return s;
}

std::string asked(std::size_t n) {
    std::string s = opened() + EDIT_COUNT;
    while (n--) s += EDIT_NUMBER;
    return s;
}

// ---- editing -------------------------------------------------------------------------------
TEST(Edit, RecordTwoOfThreeChangesOnlyItsOwnFieldsInPlace) {
    sandbox box;
    box.write("db", THREE);
    sp now = sp_with(R2, every_field("new2", 200, "zeta"));
    auto r = run(box, edit_script({2}) + answers(now));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, asked(1) + prompts(R2));
    std::string after = box.read("db");
    EXPECT_EQ(after, sp_file({R1, now, R3}));
    EXPECT_EQ(hex(after, 0, 2), "03 00");              // the count word
    EXPECT_EQ(hex(after, HEADER + size, 2), "02 00");  // n of record 2
    EXPECT_EQ(box.read("test1.txt"), "");              // no working copy was filled
}

TEST(Edit, RecordsAreTakenInTheOrderOfTheList) {
    sandbox box;
    box.write("db", THREE);
    sp now3 = sp_with(R3, every_field("new3", 300, "p3")),
       now1 = sp_with(R1, every_field("new1", 100, "p1"));
    auto r = run(box, edit_script({3, 1}) + answers(now3) + answers(now1));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, asked(2) + prompts(R3) + prompts(R1));
    EXPECT_EQ(box.read("db"), sp_file({now1, R2, now3}));
}

TEST(Edit, ANumberListedTwiceShowsTheFirstAnswersAndKeepsTheSecond) {
    sandbox box;
    box.write("db", THREE);
    sp once = sp_with(R2, every_field("once", 40, "x1")),
       twice = sp_with(R2, every_field("twice", 50, "x2"));
    auto r = run(box, edit_script({2, 2}) + answers(once) + answers(twice));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, asked(2) + prompts(R2) + prompts(once));
    EXPECT_EQ(box.read("db"), sp_file({R1, twice, R3}));
}

TEST(Edit, ThePromptShowsTheCurrentValueWithSixDecimals) {
    sandbox box;
    sp r1 = R1;
    r1.d = 12.5f;
    r1.v[0] = -3;
    box.write("db", sp_file({r1}));
    auto r = run(box, edit_script({1}) + answers(R1));
    EXPECT_NE(r.out.find(D_EDIT + "12.500000) "), std::string::npos);
    EXPECT_NE(r.out.find(SPEED_EDIT + "1.25  (-3.000000) "), std::string::npos);
    EXPECT_EQ(box.read("db"), sp_file({R1}));
}

TEST(Edit, AShortenedTypIsListedWithItsNewCharactersOnly) {
    sandbox box;
    const sp nine = sp_record(1, every_field("ABCDEFGHI", 1, "post"), LEFTOVER);
    box.write("db", sp_file({nine}));
    sp now = sp_with(nine, every_field("xyz", 1, "post"));
    auto r = run(box, edit_script({1}) + answers(now) + item(5) + KEY);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string listing = r.out.substr(r.out.rfind(RECORD_LINE + "1"));
    EXPECT_EQ(listing.find(TYP_SHOWN + "xyz" + D_SHOWN), (RECORD_LINE + "1").size());
    EXPECT_EQ(listing.find("EFGHI"), std::string::npos);
    EXPECT_EQ(hex(box.read("db"), HEADER + 2, TYP_WIDTH), "78 79 7A 00 45 46 47 48 49 00");
}

TEST(Edit, CountZeroAsksNoNumberAndChangesNothing) {
    sandbox box;
    box.write("db", THREE);
    auto r = run(box, edit_script({}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, asked(0));
    EXPECT_EQ(box.read("db"), THREE);
}

TEST(Edit, NumbersThatNameNoRecordAreReportedAndSkipped) {
    sandbox box;
    box.write("db", THREE);
    sp now = sp_with(R2, every_field("only", 7, "q"));
    auto r = run(box, edit_script({0, -1, 4, 32767, -32768, 2}) + answers(now));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, asked(6) + missing(0) + missing(-1) + missing(4) + missing(32767) +
                         missing(-32768) + prompts(R2));
    // Nothing written at the count word, nothing past the end.
    EXPECT_EQ(box.read("db"), sp_file({R1, now, R3}));
}

TEST(Edit, TheLastRecordOfAFullDatabaseIsWithinReach) {
    sandbox box;
    std::string full = raw::count_word(MAXREC);
    for (int i = 1; i <= MAXREC; ++i)
        full += sp_bytes(sp_record(i, every_field("t", static_cast<float>(i), "p"), LEFTOVER));
    box.write("db", full);
    sp last = sp_record(MAXREC, every_field("t", MAXREC, "p"), LEFTOVER),
       now = sp_with(last, every_field("end", 1, "e"));
    auto r = run(box, edit_script({MAXREC + 1, MAXREC}) + answers(now));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, asked(2) + missing(MAXREC + 1) + prompts(last));
    std::size_t at = HEADER + size * (MAXREC - 1L);
    ASSERT_EQ(at, 32762u);
    EXPECT_EQ(box.read("db"), full.substr(0, at) + sp_bytes(now));
}

TEST(Edit, ACountAboveFiftyIsRefusedWithTheRestOfItsLine) {
    sandbox box;
    box.write("db", THREE);
    sp now = sp_with(R1, every_field("n", 1, "p"));
    // The 3 after 51 is dropped with it: had it been taken, three numbers would be asked.
    auto r = run(box, open_db("db") + item(2) + "51 3\n1\n1\n" + answers(now));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, opened() + EDIT_COUNT + NOT_MORE_50 + EDIT_COUNT + EDIT_NUMBER + prompts(R1));
    EXPECT_EQ(box.read("db"), sp_file({now, R2, R3}));
}

TEST(Edit, FiftyNumbersAreTaken) {
    sandbox box;
    box.write("db", THREE);
    auto r = run(box, edit_script(std::vector<int>(50, 9)));
    EXPECT_EQ(r.status, 0) << r.err;
    std::string reports;
    for (int i = 0; i < 50; ++i) reports += missing(9);
    EXPECT_EQ(r.out, asked(50) + reports);
    EXPECT_EQ(box.read("db"), THREE);
}

TEST(Edit, InputErrorsAreRefusedAndAskedAgain) {
    sandbox box;
    box.write("db", THREE);
    sp now = sp_with(R2, every_field("ok", 5, "s"));
    std::string rest = answers(now).substr(3);  // from the diameter on
    auto r = run(box, open_db("db") + item(2) + "x\n1\n1.5\n2\n" + "ABCDEFGHIJ\nok\nabc\n" + rest);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string p = prompts(R2), typ = TYP_EDIT + "second" + TYP_EDIT_END,
                d = D_EDIT + "20.250000) ";
    ASSERT_EQ(p.compare(0, typ.size() + d.size(), typ + d), 0);
    EXPECT_EQ(r.out, opened() + EDIT_COUNT + NOT_NUMBER + EDIT_COUNT + EDIT_NUMBER + NOT_NUMBER +
                         EDIT_NUMBER + typ + too_long(9) + typ + d + NOT_NUMBER +
                         p.substr(typ.size()));
    EXPECT_EQ(box.read("db"), sp_file({R1, now, R3}));
}

// A damaged database is refused after the numbers, with one key wait: the key here is the
// script's next byte, and the menu then runs "edit" again to show that it got clean keys.
TEST(Edit, ADamagedDatabaseIsRefusedAndLeftAsItIs) {
    // Every damaged file is refused alike; the sound ones are the other tests' business.
    for (const auto& f : test_files()) {
        if (!f.damaged) continue;
        sandbox box;
        box.write("db", f.bytes);
        auto r = run(box, edit_script({1}) + KEY + item(2) + "0\n" + KEY);
        EXPECT_EQ(r.status, 0) << f.what << r.err;
        EXPECT_EQ(r.out, asked(1) + DAMAGED + EDIT_COUNT + DAMAGED) << f.what;
        EXPECT_EQ(box.read("db"), f.bytes) << f.what;
    }
}

TEST(Edit, BytesAfterTheLastRecordAreNoDamage) {
    sandbox box;
    box.write("db", THREE + "tail");
    sp now = sp_with(R3, every_field("t", 3, "p"));
    auto r = run(box, edit_script({3}) + answers(now));
    EXPECT_EQ(r.out, asked(1) + prompts(R3));
    EXPECT_EQ(box.read("db"), sp_file({R1, R2, now}) + "tail");
}

// ---- the file on disk ----------------------------------------------------------------------
struct call {
    std::string name, args;
    long ret;
};

std::vector<call> calls(const std::string& log) {
    std::vector<call> v;
    for (const std::string& line : trace_lines(log)) {
        // "<pid> <name>(<args>) = <ret>", the pid padded to a width with blanks.
        auto open = line.find('('), eq = line.rfind(" = ");
        auto blank = line.find(' ');
        if (open == std::string::npos || eq == std::string::npos || blank > open) continue;
        auto name = line.find_first_not_of(' ', blank);
        v.push_back({line.substr(name, open - name), line.substr(open + 1, eq - open - 1),
                     std::strtol(line.c_str() + eq + 3, nullptr, 10)});
    }
    return v;
}

// A call on descriptor fd: its first argument.
bool on(const call& c, long fd) {
    char* end = nullptr;
    long first = std::strtol(c.args.c_str(), &end, 10);
    return end != c.args.c_str() && first == fd && (*end == ',' || *end == ')');
}

TEST(Edit, TheRecordsAreOnDiskBeforeTheMenuComesBack) {
    ASSERT_TRUE(strace_available());
    sandbox box;
    box.write("db", THREE);
    std::string log = box.at("trace").string();
    auto r = run(box, edit_script({1, 3}) + answers(R3) + answers(R1), {}, {},
                 {"strace", "-f", "-e", "trace=openat,pwrite64,fsync,fdatasync,close", "-o", log});
    ASSERT_EQ(r.status, 0) << r.err;
    auto v = calls(log);
    // From the last open of the database, which is the edit's own.
    std::size_t o = v.size();
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i].name == "openat" && v[i].args.find("\"db\"") != std::string::npos) o = i;
    ASSERT_LT(o, v.size());
    long fd = v[o].ret;
    std::vector<std::string> seen;  // what touched the database's descriptor, then the end
    for (std::size_t i = o + 1; i < v.size(); ++i) {
        if (on(v[i], fd) && v[i].name != "openat") seen.push_back(v[i].name);
        if (v[i].name == "openat" && v[i].args.find("test1.txt") != std::string::npos) {
            seen.push_back("end");
            break;
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"pwrite64", "pwrite64", "fsync", "close", "end"}));
}

// ---- gating --------------------------------------------------------------------------------
TEST(Edit, RunsOnlyForADatabaseThatExists) {
    sandbox box;
    box.write("db", THREE);
    auto named = run(box, new_db("db") + item(2) + ESC);
    EXPECT_EQ(named.out, created());  // no prompt: the menu again
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(box.read("db"), THREE);
    auto opened_ = run(box, open_db("db") + item(2) + "0\n");
    EXPECT_EQ(opened_.out, asked(0));
    EXPECT_EQ(opened_.status, 0);
}

}  // namespace
