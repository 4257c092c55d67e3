// `equipdb import`: CSV and JSON in, all or nothing; the round trip with export; the files of
// sqlite3 both ways; an import racing a dialogue's add.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/records.h"
#include "support/run.h"
#include "support/session.h"
#include "support/texts.h"

namespace {

namespace fs = std::filesystem;
using e2e::raw::count_word;
using e2e::raw::database;

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

// One CSV row of the standard columns: a type, 18 numbers as given, a supplier.
std::string csv_row(const std::string& typ, const std::string& numbers, const std::string& post,
                    const std::string& n = "") {
    return n + "," + typ + "," + numbers + "," + post + "\r\n";
}
const std::string NUMS = "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18";
const std::string GOOD = csv_row("T", NUMS, "P");

// A JSON record with the standard keys; `extra` goes before the closing brace.
std::string json_record(const std::string& typ = "\"T\"", const std::string& d = "1",
                        const std::string& extra = "") {
    std::string s = "{\"n\": 1, \"type\": " + typ + ", \"diameter\": " + d;
    const char* keys[] = {"v1.25",
                          "v1.6",
                          "v2",
                          "v2.5",
                          "v3.2",
                          "v4",
                          "v5",
                          "v6",
                          "v8",
                          "v10",
                          "accuracy_class",
                          "power",
                          "t1",
                          "t2",
                          "overall_diameter",
                          "length",
                          "mass"};
    for (const char* k : keys) s += std::string(", \"") + k + "\": 2";
    return s + ", \"supplier\": \"P\"" + extra + "}";
}

// Every refusal: the exact line, and every file of the directory as it was.
struct refusal {
    const char* what;
    const char* file;  // the input's name: its extension says nothing, its first byte does
    std::string bytes;
    std::string said;  // the whole line
};

std::vector<refusal> refusals() {
    using namespace e2e;
    const std::string H = e2e::CSV_HEADER;
    std::string header_wo_supplier = H.substr(0, H.rfind(",supplier")) + "\r\n";
    std::string many(316, ' ');
    return {
        // The header.
        {"an empty file", "in.csv", "", at_line("in.csv", 1, NO_HEADER)},
        {"a missing column", "in.csv", header_wo_supplier,
         at_line("in.csv", 1, no_column("supplier"))},
        {"an unknown column", "in.csv", "colour," + H,
         at_line("in.csv", 1, unknown_column("colour"))},
        {"a repeated column", "in.csv", "type," + H, at_line("in.csv", 1, column_twice("type"))},
        // The rows' shape.
        {"a row a field short", "in.csv", H + GOOD + ",T,1,P\r\n",
         at_line("in.csv", 3, fields_not_header(4, 21))},
        {"a row a field long", "in.csv", H + ",T," + NUMS + ",P,x\n",
         at_line("in.csv", 2, fields_not_header(22, 21))},
        {"a quote never closed", "in.csv", H + GOOD + ",\"T," + NUMS + ",P\r\n",
         at_line("in.csv", 3, QUOTE_NOT_CLOSED)},
        {"text after a closing quote", "in.csv", H + ",\"T\"x," + NUMS + ",P\r\n",
         at_line("in.csv", 2, AFTER_CLOSING_QUOTE)},
        {"a quote inside a field", "in.csv", H + ",T\"," + NUMS + ",P\r\n",
         at_line("in.csv", 2, QUOTE_INSIDE)},
        // A record spanning lines (in n, which is ignored) is named by its first line.
        {"after a quoted line break", "in.csv",
         H + csv_row("T", NUMS, "P", "\"1\r\n\"") + csv_row("T", NUMS, "P\x01"),
         at_line("in.csv", 4, in_column("supplier", CONTROL_CHAR))},
        // The values.
        {"a number that is none", "in.csv", H + csv_row("T", "x" + NUMS.substr(1), "P"),
         at_line("in.csv", 2, in_column("diameter", NOT_A_NUMBER))},
        {"an empty number", "in.csv", H + csv_row("T", "1,," + NUMS.substr(4), "P"),
         at_line("in.csv", 2, in_column("v1.25", NO_NUMBER))},
        {"a number too large for a float", "in.csv",
         H + csv_row("T", NUMS.substr(0, NUMS.rfind(',')) + ",1e39", "P"),
         at_line("in.csv", 2, in_column("mass", NOT_A_NUMBER))},
        {"a word no number is", "in.csv", H + csv_row("T", "NaN" + NUMS.substr(1), "P"),
         at_line("in.csv", 2, in_column("diameter", NOT_A_NUMBER))},
        {"a type of 10 characters", "in.csv", H + csv_row("ABCDEFGHIJ", NUMS, "P"),
         at_line("in.csv", 2, in_column("type", more_than(9)))},
        {"a supplier of 20 characters", "in.csv", H + csv_row("T", NUMS, "ПППППППППППППППППППП"),
         at_line("in.csv", 2, in_column("supplier", more_than(19)))},
        {"a character CP866 lacks", "in.csv", H + csv_row("T", NUMS, "5\xe2\x82\xac"),
         at_line("in.csv", 2, in_column("supplier", NOT_IN_CP866))},
        {"bytes that are not UTF-8", "in.csv", H + csv_row("T\xff", NUMS, "P"),
         at_line("in.csv", 2, in_column("type", NOT_UTF8))},
        {"a tab in a text", "in.csv", H + csv_row("T\tU", NUMS, "P"),
         at_line("in.csv", 2, in_column("type", CONTROL_CHAR))},
        // JSON, told by its first byte.
        {"JSON: a repeated key", "in.txt",
         "[" + json_record() + ",\n" + json_record("\"T\"", "1", ", \"type\": \"U\"") + "]",
         at_record("in.txt", 2, key_twice("type"))},
        {"JSON: an unknown key", "in.json", "[" + json_record("\"T\"", "1", ", \"x\": 1") + "]",
         at_record("in.json", 1, unknown_key("x"))},
        {"JSON: a missing key", "in.json", "[{\"type\": \"T\"}]",
         at_record("in.json", 1, no_key("diameter"))},
        {"JSON: a number for a text", "in.json", "[" + json_record("5") + "]",
         at_record("in.json", 1, in_column("type", NOT_A_TEXT))},
        {"JSON: true for a number", "in.json", "[" + json_record("\"T\"", "true") + "]",
         at_record("in.json", 1, in_column("diameter", NOT_A_NUMBER))},
        {"JSON: a float too large", "in.json", "[" + json_record("\"T\"", "1e39") + "]",
         at_record("in.json", 1, in_column("diameter", NOT_A_NUMBER))},
        {"JSON: a number past a double", "in.json", "[" + json_record("\"T\"", "1.8e308") + "]",
         at_record("in.json", 1, number_overflow("1.8e308"))},
        {"JSON: a number just within a double", "in.json",
         "[" + json_record("\"T\"", "1.7976931348623157e308") + "]",
         at_record("in.json", 1, in_column("diameter", NOT_A_NUMBER))},
        {"JSON: an array for a number", "in.json", "[" + json_record("\"T\"", "[1]") + "]",
         at_record("in.json", 1, in_column("diameter", NOT_A_NUMBER))},
        {"JSON: not an object", "in.json", "[" + json_record() + ", 5]",
         at_record("in.json", 2, NOT_AN_OBJECT)},
        {"JSON: cut short", "in.json", "  [" + json_record().substr(0, 20),
         at_record("in.json", 1,
                   parse_error(1, 24, "object - unexpected end of input; expected '}'"))},
        {"JSON: something after the array", "in.json", "[" + json_record() + "] x",
         at_file("in.json", parse_error(1, static_cast<int>(json_record().size() + 4),
                                        "value - invalid literal; last read: '\"P\"}] x'; "
                                        "expected end of input"))},
        // Read a block at a time: the place of an error past the first block is still exact.
        {"JSON: an error past the first block", "in.json",
         [] {
             std::string s = "[";
             for (int i = 0; i < 300; ++i) s += json_record() + ",\n";
             return s + json_record("\"T\"", "1.5 x") + "]";
         }(),
         at_record("in.json", 301,
                   parse_error(301, static_cast<int>(json_record("\"T\"", "1.5 x").find(" x") + 2),
                               "object - invalid literal; last read: '1.5 x'; expected '}'"))},
        // The limit, counted with the three records there are.
        {"one record too many", "in.csv",
         [] {
             std::string s = e2e::CSV_HEADER;
             for (int i = 0; i < MAXREC - 2; ++i) s += GOOD;
             return s;
         }(),
         at_line("in.csv", 315, more_than_316("db", 3))},  // the 314th of the input
    };
}

TEST(Import, EachRefusalSaysWhatAndWhereAndChangesNothing) {
    e2e::sandbox box;
    const std::string db = database(3);
    for (const refusal& r : refusals()) {
        box.write("db", db);
        box.write(r.file, r.bytes);
        const auto before = names_in(box.dir);
        auto got = e2e::run(box, "", {}, {"import", "db", r.file});
        EXPECT_EQ(got.err, r.said) << r.what;
        EXPECT_EQ(got.status, 1) << r.what;
        EXPECT_EQ(got.out, "") << r.what;
        EXPECT_EQ(box.read("db"), db) << r.what;
        EXPECT_EQ(box.read(r.file), r.bytes) << r.what;
        EXPECT_EQ(names_in(box.dir), before) << r.what;  // no temporary file, no test1.txt
        fs::remove(box.at(r.file));
    }
}

TEST(Import, RefusedForTheDatabaseItself) {
    e2e::sandbox box;
    box.write("in.csv", e2e::CSV_HEADER + GOOD);
    struct row {
        const char* what;
        std::string db;
        std::string said;
    };
    const row rows[] = {
        {"a damaged database", count_word(5) + database(3).substr(2),
         e2e::damaged("db", e2e::too_short(314, 5))},
        {"a full database", database(MAXREC),
         e2e::at_line("in.csv", 2, e2e::more_than_316("db", 316))},
    };
    for (const row& r : rows) {
        box.write("db", r.db);
        auto got = e2e::run(box, "", {}, {"import", "db", "in.csv"});
        EXPECT_EQ(got.err, r.said) << r.what;
        EXPECT_EQ(got.status, 1) << r.what;
        EXPECT_EQ(box.read("db"), r.db) << r.what;
    }
    // Another name of the database would keep the old content after a rename.
    box.write("db", database(3));
    fs::create_hard_link(box.at("db"), box.at("other"));
    auto linked = e2e::run(box, "", {}, {"import", "db", "in.csv"});
    EXPECT_EQ(linked.err, e2e::cannot("import into", "db", e2e::OTHER_LINKS, e2e::NOTHING_CHANGED));
    EXPECT_EQ(linked.status, 1);
    EXPECT_EQ(box.read("other"), database(3));
    auto missing = e2e::run(box, "", {}, {"import", "db", "nothere.csv"});
    EXPECT_EQ(missing.err, e2e::cannot("open", "nothere.csv", "No such file or directory"));
    EXPECT_EQ(missing.status, 1);
}

// A database of another user: a new copy made by someone else cannot be given to its owner, so
// a rename would take it from them. Run as nobody, on root's file in a directory anyone may
// write to.
TEST(Import, RefusedForADatabaseOfAnotherUser) {
    ASSERT_EQ(::geteuid(), 0u) << "the test gives the database to root and runs import as nobody";
    ASSERT_TRUE(e2e::on_path("setpriv"));
    e2e::sandbox box;
    box.write("db", database(3));
    box.write("in.csv", e2e::CSV_HEADER + GOOD);
    fs::permissions(box.dir, fs::perms::all);
    fs::permissions(box.at("db"), fs::perms::all);  // nobody may write it: the owner is the trap
    const auto before = names_in(box.dir);
    auto got = e2e::run(box, "", {}, {"import", "db", "in.csv"},
                        {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    EXPECT_EQ(got.err, e2e::cannot("import into", "db", e2e::OTHER_OWNER, e2e::NOTHING_CHANGED));
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(box.read("db"), database(3));
    EXPECT_EQ(names_in(box.dir), before);
}

// What a person or another program writes: columns in any order, LF ends, a byte order mark, no
// break after the last line, n empty or absent, texts with blanks, і folded to i. The records
// are numbered on after the last one there.
TEST(Import, AppendsRecordsNumberedOnAndSaysHowMany) {
    e2e::sandbox box;
    box.write("db", database(2));
    box.write("in.csv",
              "\xef\xbb\xbf"
              "supplier,mass,length,overall_diameter,t2,t1,power,accuracy_class,v10,v8,v6,v5,v4,"
              "v3.2,v2.5,v2,v1.6,v1.25,diameter,type\n"
              "\"білий, 2\",18,17,16,15,14,13,12,11,10,9,8,7,6,5,4,3,2,1,a b\n"
              ",-0,1e-45,inf,-inf,nan,0.5,.5,5.,+5,1E3,0,0,0,0,0,0,0,0,");
    auto got = e2e::run(box, "", {}, {"import", "db", "in.csv"});
    EXPECT_EQ(got.err, e2e::added(2, "db"));
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, "");
    sp a = e2e::sp_record(3, [](sp& r) {
        std::strcpy(r.typ, "a b");
        for (int i = 0; float* f : e2e::numbers_of(r)) *f = static_cast<float>(++i);
        std::strcpy(r.post, "\xa1i\xab\xa8\xa9, 2");  // "білий, 2", with the Latin i
    });
    sp b = e2e::sp_record(4, [](sp& r) {
        std::memset(&r, 0, sizeof r);
        r.n = 4;
        r.v[7] = 1e3f;
        r.v[8] = r.v[9] = 5;
        r.kl = r.pot = 0.5f;
        r.t1 = __builtin_nanf("");
        r.t2 = -__builtin_inff();
        r.g1 = __builtin_inff();
        r.g2 = 1e-45f;
        r.mas = -0.0f;
    });
    std::string expected =
        count_word(4) + database(2).substr(2) + e2e::sp_bytes(a) + e2e::sp_bytes(b);
    EXPECT_EQ(e2e::hex(box.read("db")), e2e::hex(expected));
    EXPECT_FALSE(box.exists("test1.txt"));
}

TEST(Import, FromStandardInputNamedDash) {
    e2e::sandbox box;
    auto got = e2e::run(box, e2e::CSV_HEADER + GOOD + GOOD, {}, {"import", "db", "-"});
    EXPECT_EQ(got.err, e2e::added(2, "db"));
    auto bad = e2e::run(box, "[" + json_record("1") + "]", {}, {"import", "db", "-"});
    EXPECT_EQ(bad.err, e2e::at_record("-", 1, e2e::in_column("type", e2e::NOT_A_TEXT)));
    EXPECT_EQ(box.read("db").size(), 2 + 2 * e2e::raw::RECLEN);
}

TEST(Import, UpToThe316thRecordInAll) {
    e2e::sandbox box;
    box.write("db", database(3));
    std::string csv = e2e::CSV_HEADER;
    for (int i = 0; i < MAXREC - 3; ++i) csv += GOOD;
    box.write("in.csv", csv);
    auto got = e2e::run(box, "", {}, {"import", "db", "in.csv"});
    EXPECT_EQ(got.err, e2e::added(313, "db"));
    EXPECT_EQ(box.read("db").substr(0, 2), count_word(MAXREC));
    EXPECT_EQ(e2e::run(box, "", {}, {"check", "db"}).status, 0);
    // Alone, the input may not hold more either.
    box.write("in.csv", csv + GOOD + GOOD + GOOD + GOOD);
    auto more = e2e::run(box, "", {}, {"import", "new", "in.csv"});
    EXPECT_EQ(more.err, e2e::at_line("in.csv", 318, e2e::MORE_THAN_316));
    EXPECT_FALSE(box.exists("new"));
}

// A database named by a path near the system's limit: every command takes it as it stands.
TEST(Import, APathNearTheSystemsLimit) {
    e2e::sandbox box;
    std::string rel;
    for (int k = 0; k < 19; ++k) rel += std::string(200, static_cast<char>('a' + k)) + "/";
    fs::create_directories(box.at(rel));
    const std::string db = rel + "db";  // past 3,800 bytes, with room for the temporary name
    box.write("in.csv", e2e::CSV_HEADER + GOOD);
    auto in = e2e::run(box, "", {}, {"import", db, "in.csv"});
    EXPECT_EQ(in.err, e2e::added(1, db));
    EXPECT_EQ(in.status, 0);
    EXPECT_EQ(e2e::run(box, "", {}, {"check", db}).status, 0);
    EXPECT_EQ(e2e::run(box, "", {}, {"export", db}).out, e2e::CSV_HEADER + "1," + GOOD.substr(1));
}

// ---- the round trip ------------------------------------------------------------------------
// Catalogues of every kind of value: the edges of the float format, subnormals, NaN, both
// zeros and infinities, random bits; texts of any byte but the control ones, up to their
// widths, zeros after the NUL. A NaN comes back as the one quiet NaN, so that is what they hold.
std::uint32_t bits_of(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

std::string catalogue(std::mt19937& rng, int count) {
    const std::uint32_t special[] = {
        0x00000000,       0x80000000,       0x00000001,     0x80000001,     0x007FFFFF,
        0x00800000,       0x7F7FFFFF,       0xFF7FFFFF,     0x7F800000,     0xFF800000,
        0x7FC00000,       bits_of(0.1f),    bits_of(1e-5f), bits_of(1e16f), bits_of(9.999999e15f),
        bits_of(0.0001f), bits_of(16777216)};
    auto number = [&] {
        std::uint32_t b = rng() % 2 ? special[rng() % std::size(special)] : rng();
        if ((b & 0x7F800000) == 0x7F800000 && (b & 0x007FFFFF)) b = 0x7FC00000;  // a NaN
        float f;
        std::memcpy(&f, &b, 4);
        return f;
    };
    auto text = [&](std::size_t width) {
        std::string t(rng() % width, ' ');
        for (char& c : t) {
            unsigned b = 0x20 + rng() % (256 - 0x20);
            c = static_cast<char>(b == 0x7F ? ',' : b);
        }
        return t;
    };
    std::string db = count_word(count);
    for (int i = 0; i < count; ++i) {
        std::string r =
            e2e::raw::record(i + 1, text(e2e::raw::TYP_LEN), 0, text(e2e::raw::POST_LEN));
        for (int k = 0; k < e2e::raw::NNUMBERS; ++k) {
            float f = number();
            std::memcpy(&r[e2e::raw::NUMBERS_AT + 4 * static_cast<std::size_t>(k)], &f, 4);
        }
        db += r;
    }
    return db;
}

TEST(Import, ExportThenImportGivesTheSameBytes) {
    std::mt19937 rng(20261230);
    e2e::sandbox box;
    for (int count : {0, 1, 2, 7, 40, 120, MAXREC}) {
        const std::string db = catalogue(rng, count);
        box.write("db", db);
        ASSERT_EQ(e2e::run(box, "", {}, {"check", "db"}).status, 0) << count;
        for (const char* form : {"csv", "json"}) {
            auto x = e2e::run(box, "", {}, {"export", "db", "--format", form});
            ASSERT_EQ(x.status, 0) << form << count;
            box.write("out", x.out);
            auto in = e2e::run(box, "", {}, {"import", "back", "out"});
            ASSERT_EQ(in.status, 0) << form << " " << count << ": " << in.err;
            EXPECT_EQ(e2e::hex(box.read("back")), e2e::hex(db)) << form << " " << count;
            fs::remove(box.at("back"));
        }
    }
}

// ---- with sqlite3 ---------------------------------------------------------------------------
// A shell script in the sandbox, with the program as "$1".
e2e::result script(const e2e::sandbox& box, const std::string& s) {
    return e2e::run(box, "", {}, {}, {"sh", "-c", s, "sh"});
}

TEST(Import, Sqlite3ReadsTheCsvAndWritesOneWeRead) {
    ASSERT_TRUE(e2e::on_path("sqlite3")) << "sqlite3 is needed: install the sqlite3 package";
    e2e::sandbox box;
    std::vector<sp> rs = {
        e2e::sp_record(1, e2e::every_field("a,b\"c", 0.1f, "Поставщик"_866)),
        e2e::sp_record(2, e2e::every_field("T2", 1e-45f, "P 2")),
        e2e::sp_record(3, e2e::every_field("", 3.4028235e38f, "")),
    };
    rs[1].v[0] = 0.1f;
    const std::string db = e2e::sp_file(rs);
    box.write("db", db);
    auto into = script(box,
                       "\"$1\" export db > db.csv && sqlite3 t.sqlite '.import --csv db.csv t' && "
                       "sqlite3 t.sqlite 'SELECT count(*) FROM t;' "
                       "'SELECT CAST(\"v1.25\" AS REAL) FROM t WHERE n = ''2'';' "
                       "'SELECT type, supplier FROM t WHERE CAST(n AS INTEGER) = 1;' "
                       "'SELECT CAST(mass AS REAL) FROM t WHERE n = ''3'';'");
    EXPECT_EQ(into.err, "");
    EXPECT_EQ(into.out, "3\n0.1\na,b\"c|Поставщик\n3.4028235e+38\n");
    // Back from sqlite3's own CSV of typed columns (REALs in its digits), without n: the same
    // records, numbered anew.
    std::string cols = "type";
    for (const char* c :
         {"diameter", "\"v1.25\"", "\"v1.6\"", "v2", "\"v2.5\"", "\"v3.2\"", "v4", "v5", "v6", "v8",
          "v10", "accuracy_class", "power", "t1", "t2", "overall_diameter", "length", "mass"})
        cols += std::string(", CAST(") + c + " AS REAL) AS " + c;
    auto back = script(box, "sqlite3 t.sqlite 'CREATE TABLE u AS SELECT " + cols +
                                ", supplier FROM t;' && sqlite3 t.sqlite '.mode csv' "
                                "'.headers on' 'SELECT * FROM u;' > from.csv && "
                                "\"$1\" import back from.csv");
    EXPECT_EQ(back.err, e2e::added(3, "back"));
    EXPECT_NE(box.read("from.csv").find(",1.0,"),
              std::string::npos);  // a REAL, as sqlite3 writes it
    EXPECT_EQ(e2e::hex(box.read("back")), e2e::hex(db));
}

// A failure on the way to the rename leaves the database and its directory as they were.
TEST(Import, AFailedWriteChangesNothing) {
    ASSERT_TRUE(e2e::strace_available());
    struct row {
        const char* call;
        const char* error;
        std::string said;
    };
    using e2e::cannot, e2e::new_copy;
    const row rows[] = {
        {"pwrite64", "ENOSPC", cannot("write", new_copy("db"), "No space left on device")},
        {"fsync", "EIO", cannot("sync", new_copy("db"), "Input/output error")},
        {"fchmod", "EPERM",
         cannot("give", new_copy("db") + " its owner and mode", "Operation not permitted")},
        {"rename", "EPERM", cannot("rename", e2e::new_copy_over("db"), "Operation not permitted")},
    };
    e2e::sandbox box;
    box.write("in.csv", e2e::CSV_HEADER + GOOD);
    for (const row& r : rows) {
        box.write("db", database(3));
        const auto before = names_in(box.dir);
        std::string inject = std::string("inject=") + r.call + ":error=" + r.error + ":when=1";
        auto got = e2e::run(box, "", {}, {"import", "db", "in.csv"},
                            {"strace", "-qq", "-f", "-o", "/dev/null", "-e", inject});
        EXPECT_EQ(got.err, r.said) << r.call;
        EXPECT_EQ(got.status, 1) << r.call;
        EXPECT_EQ(box.read("db"), database(3)) << r.call;
        EXPECT_EQ(names_in(box.dir), before) << r.call;
    }
}

// ---- beside the dialogue -------------------------------------------------------------------
// An import while a dialogue adds to the same database: it waits for the add, then appends
// after the added record; nothing is lost.
TEST(Import, WaitsForADialoguesAddAndLosesNothing) {
    e2e::sandbox box;
    box.write("db", database(2));
    box.write("in.csv", e2e::CSV_HEADER + csv_row("I1", NUMS, "Q") + csv_row("I2", NUMS, "Q"));
    e2e::session add(box.dir);
    add.send(e2e::open_db("db") + e2e::item(1));
    ASSERT_TRUE(add.wait_out(e2e::opened() + e2e::ADD_COUNT)) << add.out() << add.err();
    e2e::session import(box.dir, {"sh", "-c", "exec \"$0\" import db in.csv"});
    ASSERT_TRUE(import.wait_err(e2e::in_use("db"))) << import.err();
    EXPECT_TRUE(import.running());
    EXPECT_EQ(box.read("db"), database(2));
    add.send("1\n" +
             e2e::answers(e2e::raw::typ_of(2), e2e::raw::first_of(2), e2e::raw::post_of(2)) +
             e2e::ESC);
    e2e::session::finish_all({&add, &import});
    EXPECT_EQ(add.outcome().status, 0) << add.err();
    EXPECT_EQ(import.outcome().status, 0);
    EXPECT_EQ(import.err(), e2e::in_use("db") + e2e::added(2, "db"));
    const std::string after = box.read("db");
    EXPECT_EQ(after.substr(0, 2), count_word(5));
    EXPECT_EQ(after.substr(2, 3 * e2e::raw::RECLEN), database(3).substr(2));  // the added third
    ASSERT_EQ(after.size(), 2 + 5 * e2e::raw::RECLEN);
    EXPECT_EQ(after.substr(2 + 3 * e2e::raw::RECLEN + 2, 2), "I1");
    EXPECT_EQ(after.substr(2 + 4 * e2e::raw::RECLEN + 2, 2), "I2");
}

}  // namespace
