// Selection by criteria end to end: the dialogue, which records are shown, the key waits.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "storage/storage.h"
#include "support/records.h"
#include "support/run.h"
#include "support/texts.h"

namespace {

using namespace e2e;

// The twenty criteria rows, in the order they are asked.
enum row { TYP, D, V0, KL = V0 + NSPEEDS, POT, T1, T2, G1, G2, MAS, POST, ROWS };

// It serves twice: as the first text of the expected dialogue, and as the marker by which a later
// test finds where a second selection starts.
const std::string HELP = SELECT_HELPS;

// Selection asks each criterion with its field's entry prompt.
std::string prompt(int r) { return ENTRY_PROMPTS[static_cast<std::size_t>(r)]; }

// What the criteria dialogue prints when every answer is taken: "<" only for the rows given.
std::string asked(const std::set<int>& upper = {}) {
    std::string s = HELP;
    for (int r = 0; r < ROWS; ++r) {
        s += prompt(r);
        // Type and supplier take one pattern each, not a pair of bounds, so neither ">" nor "<"
        // follows their prompts.
        if (r == TYP || r == POST) continue;
        s += ">";
        // A lower bound of 0 switches the criterion off and its upper bound is not asked, so a row
        // belongs in `upper` only when its lower bound is not 0.
        if (upper.count(r)) s += "<";
    }
    return s;
}

// The answers, one row a line: "0" for every row not given.
std::string criteria(const std::map<int, std::string>& given = {}) {
    std::string s;
    for (int r = 0; r < ROWS; ++r) {
        auto it = given.find(r);
        // "0" switches a row off for patterns and ranges alike. A given answer may hold spaces or
        // line breaks, so one entry can carry both bounds ("10 20") or a refused answer followed
        // by its correction.
        s += (it == given.end() ? "0" : it->second) + "\n";
    }
    return s;
}

std::string keys(std::size_t n) { return std::string(n, KEY[0]); }

// The record numbers shown, from their record-number lines, in order.
std::vector<int> shown(const std::string& out) {
    std::vector<int> ns;
    const std::string& line = RECORD_LINE;
    // std::stoi skips leading blanks and stops after the digits, so the rest of the output may
    // follow the number. It throws if no number follows the label.
    for (auto at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
        ns.push_back(std::stoi(out.substr(at + line.size())));
    return ns;
}

// The start of a session that opens `db` and chooses "search".
std::string to_search() { return open_db("db") + item(3); }

// ---- which records a selection shows -------------------------------------------------------
struct selection {
    const char* what;
    std::vector<sp> records;
    std::map<int, std::string> given;
    // Record numbers count from 1 in file order. The length of this list also decides how many
    // keys the session is sent, so a wrong list upsets the input as well as the comparison.
    std::vector<int> want;
    std::set<int> upper;  // rows whose "<" is asked
};

// Each case runs one selection over a small database and checks the dialogue, the numbers shown
// and the untouched file. Both bounds are exclusive: "10 20" over 10, 10.5, 19.99 and 20 shows
// records 2 and 3. In patterns "?" stands for exactly one character and "*" for at least one, so
// "AB*" takes ABC and ABCD but not AB.
TEST(Search, Selections) {
    // Each helper returns an editor that sets one field of a record. The value is captured by
    // copy, because the editor is called after the helper has returned.
    auto typ = [](const char* t) { return [t](sp& r) { std::strcpy(r.typ, t); }; };
    auto d = [](float x) { return [x](sp& r) { r.d = x; }; };
    auto t1 = [](float x) { return [x](sp& r) { r.t1 = x; }; };
    const std::vector<sp> three = sp_records({d(1), d(2), d(3)});
    // clang-format off
    const selection cases[] = {
        {"all off", three, {}, {1, 2, 3}, {}},
        {"diameter open range", sp_records({d(10), d(10.5f), d(19.99f), d(20)}), {{D, "10 20"}}, {2, 3}, {D}},
        {"t1 up to 0", sp_records({t1(-40), t1(-10), t1(0), t1(5)}), {{T1, "-40 0"}}, {2}, {T1}},
        {"0.001 switches on", sp_records({d(0), d(0.0005f), d(5)}), {{D, "0.001 100"}}, {3}, {D}},
        {"-0 switches off", three, {{D, "-0"}}, {1, 2, 3}, {}},
        {"0.0 switches off", three, {{D, "0.0"}}, {1, 2, 3}, {}},
        {"1e-50 is 0 as a float", three, {{D, "1e-50"}}, {1, 2, 3}, {}},
        {"1e-30 is not", sp_records({d(0), d(1)}), {{D, "1e-30 2"}}, {2}, {D}},
        {"range 20 to 10", sp_records({d(5), d(15), d(25)}), {{D, "20 10"}}, {}, {D}},
        {"upper bound 0 on positive values", three, {{D, "1 0"}}, {}, {D}},
        {"type 0", sp_records({typ("ABC"), typ("07"), typ("X")}), {{TYP, "0"}}, {1, 2, 3}, {}},
        {"type 07", sp_records({typ("ABC"), typ("07"), typ("X")}), {{TYP, "07"}}, {1, 2, 3}, {}},
        {"type 0?", sp_records({typ("ABC"), typ("07"), typ("X")}), {{TYP, "0?"}}, {1, 2, 3}, {}},
        {"type AB", sp_records({typ("AB"), typ("ABC"), typ("ABCD")}), {{TYP, "AB"}}, {1}, {}},
        {"type AB*", sp_records({typ("AB"), typ("ABC"), typ("ABCD")}), {{TYP, "AB*"}}, {2, 3}, {}},
        {"type ABC", sp_records({typ("AB"), typ("ABC"), typ("ABCD")}), {{TYP, "ABC"}}, {2}, {}},
        {"type ?B?", sp_records({typ("AB"), typ("ABC"), typ("XBZ")}), {{TYP, "?B?"}}, {2, 3}, {}},
        {"bytes after the NUL are not the text",
         sp_records({[](sp& r) { std::memcpy(r.typ, "AB\0XYZ", 6); }, typ("ABXYZ")}), {{TYP, "AB"}}, {1}, {}},
        {"a type filling its field is matched to its width",
         sp_records({[](sp& r) { std::memcpy(r.typ, "ABCDEFGHIJ", TYP_WIDTH); }}), {{TYP, "ABCDEFGH*"}}, {1}, {}},
        {"a type filling its field is longer than 9",
         sp_records({[](sp& r) { std::memcpy(r.typ, "ABCDEFGHIJ", TYP_WIDTH); }}), {{TYP, "ABCDEFGH?"}}, {}, {}},
        {"a supplier filling its field is matched to its width",
         sp_records({[](sp& r) { std::memset(r.post, 'Q', POST_WIDTH); }}), {{POST, "QQQQQQQQQQQQQQQQQQ*"}}, {1}, {}},
        {"a supplier filling its field is longer than 19",
         sp_records({[](sp& r) { std::memset(r.post, 'Q', POST_WIDTH); }}), {{POST, "QQQQQQQQQQQQQQQQQQ?"}}, {}, {}},
        {"Cyrillic supplier, capital",
         sp_records({[](sp& r) { std::strcpy(r.post, "Завод"_866); }, [](sp& r) { std::strcpy(r.post, "завод"_866); }}),
         {{POST, "З*"_866}}, {1}, {}},
        {"Cyrillic supplier, small",
         sp_records({[](sp& r) { std::strcpy(r.post, "Завод"_866); }, [](sp& r) { std::strcpy(r.post, "завод"_866); }}),
         {{POST, "з?вод"_866}}, {2}, {}},
        {"v=2.00 tests v[2] only",
         sp_records({[](sp& r) { r.v[2] = 5; },
               [](sp& r) { for (float& v : r.v) v = 5; r.v[2] = 1; },
               [](sp& r) { r.v[1] = 5; r.v[3] = 5; r.d = 5; }}),
         {{V0 + 2, "4 6"}}, {1}, {V0 + 2}},
        {"the last speed point",
         sp_records({[](sp& r) { r.v[9] = 5; }, [](sp& r) { r.v[8] = 5; }}), {{V0 + 9, "4 6"}}, {1}, {V0 + 9}},
        {"type and mass together",
         sp_records({[](sp& r) { std::strcpy(r.typ, "AB"); r.mas = 5; },
               [](sp& r) { std::strcpy(r.typ, "AB"); r.mas = 20; },
               [](sp& r) { std::strcpy(r.typ, "B"); r.mas = 5; }}),
         {{TYP, "A*"}, {MAS, "1 10"}}, {1}, {MAS}},
        {"every numeric range at once",
         sp_records({[](sp& r) {
                   // With 5 in each numeric field, this record lies inside "4 6" on every row and
                   // must be shown.
                   r.d = r.kl = r.pot = r.t1 = r.t2 = r.g1 = r.g2 = r.mas = 5;
                   for (float& v : r.v) v = 5;
               },
               [](sp& r) {
                   // The same record but for `mas`, which keeps its default. Failing that single
                   // range must be enough to hide it, so the criteria are joined by "and".
                   r.d = r.kl = r.pot = r.t1 = r.t2 = r.g1 = r.g2 = 5;
                   for (float& v : r.v) v = 5;
               }}),
         [] {
             // Answers the eighteen numeric rows, D to MAS, with the same range; the two pattern
             // rows stay at "0".
             std::map<int, std::string> all;
             for (int r = D; r <= MAS; ++r) all[r] = "4 6";
             return all;
         }(),
         {1},
         [] {
             // The lower bound 4 is not 0 on any of these rows, so each of them must also ask for
             // its upper bound.
             std::set<int> all;
             for (int r = D; r <= MAS; ++r) all.insert(r);
             return all;
         }()},
    };
    // clang-format on
    for (const auto& c : cases) {
        sandbox box;
        const std::string before = sp_file(c.records);
        box.write("db", before);
        // One key for each record expected and one for the wait at the end. With three records
        // wanted, four keys are sent.
        auto r = run(box, to_search() + criteria(c.given) + keys(c.want.size() + 1));
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(shown(r.out), c.want) << c.what;
        // Only the start of the output is compared here; the records after the dialogue are
        // checked by their numbers.
        EXPECT_EQ(r.out.substr(0, opened().size() + asked(c.upper).size()),
                  opened() + asked(c.upper))
            << c.what;
        // A selection only reads, so the database must keep every byte.
        EXPECT_EQ(box.read("db"), before) << c.what;
    }
}

// ---- the whole transcript and the key waits ------------------------------------------------
TEST(Search, ShowsAPassingRecordInFull) {
    sandbox box;
    const sp passing = sp_record(1, [](sp& r) {
        std::strcpy(r.typ, "AB");
        r.d = 12.5f;
        // The speed points get 0 to 9, so a point printed in the wrong place or left out changes
        // the transcript.
        for (int i = 0; i < NSPEEDS; ++i) r.v[i] = static_cast<float>(i);
        r.kl = 1;
        r.pot = 2;
        r.t1 = -3;
        r.t2 = 4;
        r.g1 = 5;
        r.g2 = 6;
        r.mas = 7;
        std::strcpy(r.post, "Завод"_866);
    });
    box.write("db", sp_file({passing}));
    auto r = run(box, to_search() + criteria() + keys(2));
    // The whole output is compared, so nothing may be printed after the record. The name is
    // qualified because the `shown` above reads numbers out of output, while this one gives a
    // record's expected text.
    EXPECT_EQ(r.out, opened() + asked() + e2e::shown(passing));
    EXPECT_EQ(r.status, 0) << r.err;
}

// The keys are exactly one per record shown and one more: a second selection follows at once,
// and it would not run, or not as asked, with one key too few or too many.
TEST(Search, OneKeyPerRecordAndOneMore) {
    for (const auto& f : test_files()) {
        sandbox box;
        box.write("db", f.bytes);
        const std::string once = criteria() + keys(f.shown + 1);
        auto r = run(box, to_search() + once + item(3) + once);
        EXPECT_EQ(r.status, 0) << f.what << ": " << r.err;
        // Both selections run in one session over the same file, so for two records the expected
        // list is 1, 2, 1, 2.
        std::vector<int> twice;
        for (int k = 0; k < 2; ++k)
            for (int n = 1; n <= static_cast<int>(f.shown); ++n) twice.push_back(n);
        EXPECT_EQ(shown(r.out), twice) << f.what;
        const std::string tail = f.damaged ? DAMAGED : "";
        // The second selection starts right where the first one ended.
        const std::size_t second = r.out.rfind(HELP);
        // The position is used in the substr calls below, so the test must stop here if the help
        // text was not found.
        ASSERT_NE(second, std::string::npos) << f.what;
        // Everything from the end of the opening to the second help text must equal everything
        // after it: the second selection repeats the first exactly, with no state carried over.
        EXPECT_EQ(r.out.substr(opened().size(), second - opened().size()), r.out.substr(second))
            << f.what;
        // For a damaged file the message must be the last thing the first selection prints. For a
        // sound file the tail is empty and this check holds trivially; the next one proves the
        // message absent.
        EXPECT_EQ(r.out.substr(second - tail.size(), tail.size()), tail) << f.what;
        EXPECT_EQ(r.out.find(DAMAGED) != std::string::npos, f.damaged) << f.what;
        EXPECT_EQ(box.read("db"), f.bytes) << f.what;
    }
}

TEST(Search, TheLastKeyIsAwaitedEvenWhenNothingIsShown) {
    sandbox box;
    box.write("db", sp_file({sp_record(1)}));
    // The record's default diameter is outside 5 to 6, so nothing is shown. No key is sent, so the
    // program meets the end of its input at the last wait and must fail with status 1.
    auto r = run(box, to_search() + criteria({{D, "5 6"}}));
    EXPECT_EQ(r.out, opened() + asked({D}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, END_OF_INPUT);
}

// ---- input errors --------------------------------------------------------------------------
TEST(Search, ABadBoundAsksForItselfAgain) {
    sandbox box;
    box.write("db", sp_file({sp_record(1,
                                       [](sp& r) {
                                           // Record 1 passes both corrected ranges, 4 to 6 for the
                                           // diameter and 2 to 4 for `kl`; record 2 keeps its
                                           // defaults and must not be shown.
                                           r.d = 5;
                                           r.kl = 3;
                                       }),
                             sp_record(2)}));
    auto r =
        run(box, to_search() + criteria({{D, "abc 1\n4\nx\n6"}, {KL, "2\n1e99\n4"}}) + keys(2));
    // A refused bound repeats only its own mark, not the prompt. The "1" after "abc" is dropped
    // with the rest of its line; otherwise it would be taken as the lower bound and 4 as the
    // upper. For `kl`, 1e99 is refused because it does not fit a float.
    std::string want =
        opened() + HELP + prompt(TYP) + prompt(D) + ">" + NOT_NUMBER + ">" + "<" + NOT_NUMBER + "<";
    for (int k = V0; k < KL; ++k) want += prompt(k) + ">";
    want += prompt(KL) + "><" + NOT_NUMBER + "<";
    EXPECT_EQ(r.out.substr(0, want.size()), want);
    EXPECT_EQ(shown(r.out), std::vector<int>{1});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(Search, ALongPatternIsRefusedAndAskedAgain) {
    sandbox box;
    box.write("db", sp_file({sp_record(1, [](sp& r) {
                  std::strcpy(r.typ, "ABCDEFGHI");
                  // Exactly 19 letters, the longest supplier pattern accepted, so the corrected
                  // answer matches this record in full.
                  std::memset(r.post, 'Q', 19);
              })}));
    const std::string post19(19, 'Q');
    auto r =
        run(box, to_search() +
                     criteria({{TYP, "ABCDEFGHIJ\nABCDEFGHI"}, {POST, post19 + "Q\n" + post19}}) +
                     keys(2));
    // Each pattern is first given one character too long, 10 for the type and 20 for the supplier.
    // Unlike a bad bound, a refused pattern repeats the whole prompt.
    std::string want = opened() + HELP + prompt(TYP) + too_long(9) + prompt(TYP);
    for (int k = D; k < POST; ++k) want += prompt(k) + ">";
    want += prompt(POST) + too_long(19) + prompt(POST);
    EXPECT_EQ(r.out.substr(0, want.size()), want);
    EXPECT_EQ(shown(r.out), std::vector<int>{1});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(Search, AnswersMayShareALine) {
    sandbox box;
    box.write("db", sp_file({sp_record(1, [](sp& r) { r.d = 15; }),
                             sp_record(2, [](sp& r) { r.d = 25; })}));
    // The first 0 switches the type off, then 10 and 20 are the diameter's bounds. The loop adds a
    // 0 for each of the other eighteen rows, so only the record with diameter 15 passes.
    std::string line = "0 10 20";
    for (int k = V0; k <= POST; ++k) line += " 0";
    auto r = run(box, to_search() + line + "\n" + keys(2));
    EXPECT_EQ(r.out.substr(0, opened().size() + asked({D}).size()), opened() + asked({D}));
    EXPECT_EQ(shown(r.out), std::vector<int>{1});
    EXPECT_EQ(r.status, 0) << r.err;
}

// ---- gating --------------------------------------------------------------------------------
TEST(Search, DoesNothingForANewName) {
    sandbox box;
    const std::string before = sp_file({sp_record(1)});
    box.write("db", before);
    // No prompt and no key wait: the next menu keys choose "search" again, then "exit".
    auto r = run(box, new_db("db") + item(3) + item(3) + item(6));
    // Nothing may follow the text of the creation, so neither choice of "search" printed anything.
    EXPECT_EQ(r.out, created());
    EXPECT_EQ(r.status, 0) << r.err;
    // A file called "db" was already there when the session gave that name as a new one, and its
    // records must still be intact after the exit.
    EXPECT_EQ(box.read("db"), before);
    EXPECT_EQ(box.read("test1.txt"), "");
}

}  // namespace
