// `equipdb export` and `equipdb check`: a database's records as CSV and JSON, exactly; what a
// check says of each damaged file; the command line's usage errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/records.h"
#include "support/run.h"
#include "support/texts.h"

namespace {

using e2e::raw::record;

// A record's bytes with its 18 numbers given, in file order.
std::string with_numbers(std::string r, const std::vector<float>& nums) {
    for (std::size_t i = 0; i < nums.size(); ++i)
        std::memcpy(&r[e2e::raw::NUMBERS_AT + 4 * i], &nums[i], 4);
    return r;
}

float from_bits(std::uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

const float NaN = __builtin_nanf(""), INF = __builtin_inff();

// Three records that hold every trap of the forms: a comma and a quote in a text, CP866 text,
// a CR LF in a text, bytes after a NUL, a type with no NUL, a record number that is not its
// position, and the float forms at the edges of plain writing.
std::string known_database() {
    std::string one =
        with_numbers(record(1, "a,b\"c", 0, "\x8f\xae\xe1\xe2\xa0\xa2\xe9\xa8\xaa"),  // "Поставщик"
                     {0.1f, 1e-45f, 3.4028235e38f, 100000, 16777216, 0.0001f, -0.0f, 1e-5f, 1e16f,
                      NaN, INF, -INF, 1.5f, 123456.78f, 0.3f, 2.5e15f, 1e15f, -7});
    std::string two =
        with_numbers(record(7, std::string("T2\0zz", 5), 0, "line\r\nbreak"),
                     {from_bits(0xFFC00001), 0.000125f, 12345678, -1e-5f, 1e-4f, 9.999999e15f,
                      1.0000001e16f, 0.5f, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    std::string three = record(3, "ABCDEFGHIJ", 0.5f, "PPPPPPPPPPPPPPPPPPP3");
    return e2e::raw::count_word(3) + one + two + three;
}

const std::string POST_UTF8 = "Поставщик";

const std::string KNOWN_CSV =
    e2e::CSV_HEADER +
    "1,\"a,b\"\"c\",0.1,1e-45,3.4028235e+38,100000,16777216,0.0001,-0,1e-05,1e+16,nan,inf,-inf,"
    "1.5,123456.78,0.3,2500000000000000,1000000000000000,-7," +
    POST_UTF8 +
    "\r\n"
    "7,T2,nan,0.000125,12345678,-1e-05,0.0001,9999999000000000,1.0000001e+16,0.5,2,3,4,5,6,7,8,9,"
    "10,11,\"line\r\nbreak\"\r\n"
    "3,ABCDEFGHIJ,0.5,1.5,2.5,3.5,4.5,5.5,6.5,7.5,8.5,9.5,10.5,11.5,12.5,13.5,14.5,15.5,16.5,"
    "17.5,PPPPPPPPPPPPPPPPPPP3\r\n";

const std::string KNOWN_JSON =
    "[\n"
    "  {\"n\": 1, \"type\": \"a,b\\\"c\", \"diameter\": 0.1, \"v1.25\": 1e-45, \"v1.6\": "
    "3.4028235e+38, \"v2\": 100000, \"v2.5\": 16777216, \"v3.2\": 0.0001, \"v4\": -0.0, \"v5\": "
    "1e-05, \"v6\": 1e+16, \"v8\": \"nan\", \"v10\": \"inf\", \"accuracy_class\": \"-inf\", "
    "\"power\": 1.5, \"t1\": 123456.78, \"t2\": 0.3, \"overall_diameter\": 2500000000000000, "
    "\"length\": 1000000000000000, \"mass\": -7, \"supplier\": \"" +
    POST_UTF8 +
    "\"},\n"
    "  {\"n\": 7, \"type\": \"T2\", \"diameter\": \"nan\", \"v1.25\": 0.000125, \"v1.6\": "
    "12345678, \"v2\": -1e-05, \"v2.5\": 0.0001, \"v3.2\": 9999999000000000, \"v4\": "
    "1.0000001e+16, \"v5\": 0.5, \"v6\": 2, \"v8\": 3, \"v10\": 4, \"accuracy_class\": 5, "
    "\"power\": 6, \"t1\": 7, \"t2\": 8, \"overall_diameter\": 9, \"length\": 10, \"mass\": 11, "
    "\"supplier\": \"line\\r\\nbreak\"},\n"
    "  {\"n\": 3, \"type\": \"ABCDEFGHIJ\", \"diameter\": 0.5, \"v1.25\": 1.5, \"v1.6\": 2.5, "
    "\"v2\": 3.5, \"v2.5\": 4.5, \"v3.2\": 5.5, \"v4\": 6.5, \"v5\": 7.5, \"v6\": 8.5, \"v8\": "
    "9.5, "
    "\"v10\": 10.5, \"accuracy_class\": 11.5, \"power\": 12.5, \"t1\": 13.5, \"t2\": 14.5, "
    "\"overall_diameter\": 15.5, \"length\": 16.5, \"mass\": 17.5, \"supplier\": "
    "\"PPPPPPPPPPPPPPPPPPP3\"}\n"
    "]\n";

TEST(Export, AKnownDatabaseAsCsvAndJsonExactly) {
    e2e::sandbox box;
    std::string db = known_database();
    box.write("db", db);
    // The locale does not matter: the output is UTF-8 in C and in a UTF-8 locale alike.
    for (const char* locale : {"LC_ALL=C", "LC_ALL=C.UTF-8"}) {
        auto csv = e2e::run(box, "", {locale}, {"export", "db"});
        EXPECT_EQ(csv.status, 0) << locale;
        EXPECT_EQ(csv.err, "") << locale;
        EXPECT_EQ(csv.out, KNOWN_CSV) << locale;
        auto json = e2e::run(box, "", {locale}, {"export", "db", "--format", "json"});
        EXPECT_EQ(json.status, 0) << locale;
        EXPECT_EQ(json.out, KNOWN_JSON) << locale;
    }
    EXPECT_EQ(e2e::run(box, "", {}, {"export", "--format=csv", "db"}).out, KNOWN_CSV);
    EXPECT_EQ(box.read("db"), db);  // nothing changed
    EXPECT_FALSE(box.exists("test1.txt"));
}

TEST(Export, AnEmptyDatabaseIsTheHeaderOrAnEmptyArray) {
    e2e::sandbox box;
    for (const std::string& bytes : {std::string(), e2e::raw::count_word(0)}) {
        box.write("db", bytes);
        EXPECT_EQ(e2e::run(box, "", {}, {"export", "db"}).out, e2e::CSV_HEADER);
        EXPECT_EQ(e2e::run(box, "", {}, {"export", "db", "--format", "json"}).out, "[\n]\n");
    }
}

// What check says of each file the readers must tell apart, and export's refusal of those whose
// size or count is wrong (its first fault), with nothing on stdout.
TEST(Check, TheDamagedFilesEachFaultOnItsLine) {
    using enum e2e::file_kind;
    using e2e::count_outside, e2e::too_short;
    const std::map<e2e::file_kind, std::vector<std::string>> faults = {
        {ONE_BYTE, {too_short(1, 1)}},
        {NEGATIVE_COUNT, {count_outside(-1)}},
        {LOWEST_COUNT, {count_outside(-32768)}},
        {COUNT_ABOVE_RECORDS, {too_short(314, 5)}},
        {HALF_A_RECORD, {too_short(364, 4)}},
        {COUNT_ABOVE_316, {count_outside(317), too_short(314, 317)}},
        {COUNT_317_ALL_THERE, {count_outside(317)}},
    };
    e2e::sandbox box;
    for (const e2e::test_file& f : e2e::test_files()) {
        box.write("db", f.bytes);
        auto it = faults.find(f.kind);
        std::string said;
        if (it != faults.end())
            for (const std::string& line : it->second) said += e2e::of_db("db", line);
        auto c = e2e::run(box, "", {}, {"check", "db"});
        EXPECT_EQ(c.err, said) << f.what;
        EXPECT_EQ(c.out, "") << f.what;
        EXPECT_EQ(c.status, f.damaged ? 1 : 0) << f.what;
        auto x = e2e::run(box, "", {}, {"export", "db"});
        if (f.damaged) {
            EXPECT_EQ(x.err, e2e::damaged("db", it->second.front())) << f.what;
            EXPECT_EQ(x.out, "") << f.what;
            EXPECT_EQ(x.status, 1) << f.what;
        } else {
            EXPECT_EQ(x.err, "") << f.what;
            EXPECT_EQ(x.status, 0) << f.what;
        }
        EXPECT_EQ(box.read("db"), f.bytes) << f.what;
    }
}

TEST(Check, RecordsNumberedWrongOrWithoutTheirNul) {
    e2e::sandbox box;
    box.write("db", known_database());
    auto c = e2e::run(box, "", {}, {"check", "db"});
    EXPECT_EQ(c.err, e2e::of_db("db", e2e::numbered(2, 7)) +
                         e2e::of_db("db", e2e::no_nul(3, "type")) +
                         e2e::of_db("db", e2e::no_nul(3, "supplier")));
    EXPECT_EQ(c.status, 1);
}

TEST(Check, AFileThatCannotBeOpenedSaysWhy) {
    e2e::sandbox box;
    for (const char* cmd : {"check", "export"}) {
        auto r = e2e::run(box, "", {}, {cmd, "missing"});
        EXPECT_EQ(r.err, e2e::cannot("open", "missing", "No such file or directory")) << cmd;
        EXPECT_EQ(r.status, 1) << cmd;
        EXPECT_EQ(r.out, "") << cmd;
    }
}

// A reader that goes away ends export as it ends any tool of a pipeline: by SIGPIPE where that
// signal does its default, quietly where it is ignored; nothing is said either way.
TEST(Export, ToAPipeThatClosesEndsQuietly) {
    e2e::sandbox box;
    box.write("db", e2e::raw::database(MAXREC));  // JSON past what a pipe holds
    const std::string script = "$PRE \"$@\" | head -1; echo \"status ${PIPESTATUS[0]}\" >&2";
    auto dfl = e2e::run(box, "", {"PRE=env --default-signal=PIPE"},
                        {"export", "db", "--format", "json"}, {"bash", "-c", script, "bash"});
    EXPECT_EQ(dfl.out, "[\n");
    EXPECT_EQ(dfl.err, "status 141\n");  // 128 + SIGPIPE
    auto ign = e2e::run(box, "", {"PRE=env --ignore-signal=PIPE"},
                        {"export", "db", "--format", "json"}, {"bash", "-c", script, "bash"});
    EXPECT_EQ(ign.out, "[\n");
    EXPECT_EQ(ign.err, "status 1\n");
}

TEST(Export, AFullOutputIsSaidOnce) {
    e2e::sandbox box;
    box.write("db", e2e::raw::database(3));
    auto r = e2e::run(box, "", {}, {"export", "db"}, {"sh", "-c", "exec \"$0\" \"$@\" >/dev/full"});
    EXPECT_EQ(r.err, e2e::cannot("write", "standard output", "No space left on device"));
    EXPECT_EQ(r.status, 1);
}

// Usage errors say what is wanted and end with status 2, touching nothing.
TEST(Args, CommandsWithWrongArgumentsAreUsageErrors) {
    struct row {
        std::vector<std::string> args;
        std::string first_line;
    };
    const row rows[] = {
        {{"export"}, e2e::EXPORT_WANTS},
        {{"export", "db", "--format"}, e2e::FORMAT_WANTS},
        {{"export", "db", "--format", "xml"}, e2e::format_not("xml")},
        {{"export", "db", "other"}, e2e::unexpected("export", "other")},
        {{"export", "-x", "db"}, e2e::unexpected("export", "-x")},
        {{"check"}, e2e::CHECK_WANTS},
        {{"check", "a", "b"}, e2e::CHECK_WANTS},
        {{"import", "db"}, e2e::IMPORT_WANTS},
        {{"import", "db", "a", "b"}, e2e::IMPORT_WANTS},
        {{"exportx", "db"}, e2e::unknown_argument("exportx")},
    };
    e2e::sandbox box;
    for (const row& r : rows) {
        auto got = e2e::run(box, "", {}, r.args);
        EXPECT_EQ(got.status, 2) << r.first_line;
        EXPECT_EQ(got.out, "") << r.first_line;
        EXPECT_EQ(got.err.substr(0, got.err.find('\n') + 1), r.first_line);
        EXPECT_NE(got.err.find(e2e::USAGE), std::string::npos) << r.first_line;
    }
    EXPECT_TRUE(std::filesystem::is_empty(box.dir));
}

TEST(Args, HelpListsTheThreeCommandsOneLineEach) {
    e2e::sandbox box;
    auto h = e2e::run(box, "", {}, {"--help"});
    EXPECT_EQ(h.status, 0);
    for (const std::string& line : {e2e::HELP_EXPORT, e2e::HELP_CHECK, e2e::HELP_IMPORT})
        EXPECT_NE(h.out.find(line), std::string::npos) << line;
}

}  // namespace
