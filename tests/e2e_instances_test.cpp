// Two instances on one database never lose each other's records, held at a point or running free.
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "storage/storage.h"
#include "support/records.h"
#include "support/run.h"
#include "support/session.h"
#include "support/texts.h"
#include "text/cp866.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// ---- records by content --------------------------------------------------------------------
// Every text is four characters, so the bytes after its NUL are zero whoever typed it over
// what, and every record's bytes follow from its content and its place alone.
struct content {
    std::string typ;
    float first;  // the numbers are first, first + 1, ... in file order
    std::string post;
    bool operator==(const content&) const = default;
};

std::string record_bytes(int n, const content& c) { return raw::record(n, c.typ, c.first, c.post); }

// A whole database of these records, numbered by their places as the program numbers them.
std::string file_of(const std::vector<content>& rs) {
    std::string s = raw::count_word(static_cast<int>(rs.size()));
    for (std::size_t i = 0; i < rs.size(); ++i) s += record_bytes(static_cast<int>(i + 1), rs[i]);
    return s;
}

content standard(int i) { return {raw::typ_of(i), raw::first_of(i), raw::post_of(i)}; }

std::vector<content> standards(int k) {
    std::vector<content> v;
    for (int i = 0; i < k; ++i) v.push_back(standard(i));
    return v;
}

std::string answers_of(const content& c) { return answers(c.typ, c.first, c.post); }

// The first k of a record's 20 answers on one line, and the rest on another.
std::pair<std::string, std::string> split_answers(const content& c, std::size_t k) {
    std::istringstream in(answers_of(c));
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    std::string head, tail;
    for (std::size_t i = 0; i < words.size(); ++i) (i < k ? head : tail) += words[i] + " ";
    head.back() = '\n';
    tail.back() = '\n';
    return {head, tail};
}

// The edit prompts of a record, one per field in dialogue order, each showing the value now.
std::vector<std::string> edit_prompts(const content& c) {
    sp r;
    std::memcpy(&r, record_bytes(1, c).data(), sizeof r);
    return e2e::edit_prompts(r);
}

std::string joined(const std::vector<std::string>& v, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n && i < v.size(); ++i) s += v[i];
    return s;
}

// ---- the operations ------------------------------------------------------------------------
// END is B's session ending with nothing done: it too empties the working copy.
enum class op { ADD, EDIT, DELETE, END };

const char* name_of(op o) {
    switch (o) {
        case op::ADD:
            return "add";
        case op::EDIT:
            return "edit";
        case op::DELETE:
            return "delete";
        case op::END:
            return "end of session";
    }
    return "";
}

// What each instance does, fixed so that the order of the two shows in the result: B's numbers
// name different records after each of A's operations, and B's edit of 2 lands where A edits.
const std::vector<content> START_RECORDS = standards(5);
const content A_ADD1{"A001", 1000, "Q001"}, A_ADD2{"A002", 1100, "Q002"};
const content A_EDIT2{"E002", 2000, "R002"}, A_EDIT4{"E004", 2100, "R004"};
const std::vector<int> A_DELETE{1, 3};
const content B_ADD1{"B001", 3000, "S001"}, B_ADD2{"B002", 3100, "S002"};
const content B_EDIT2{"F002", 4000, "U002"};
const std::vector<int> B_DELETE{2};

// The records after one operation, as the program is to leave them.
std::vector<content> after(op o, bool is_a, std::vector<content> rs) {
    switch (o) {
        case op::ADD:
            for (const content& c :
                 is_a ? std::vector{A_ADD1, A_ADD2} : std::vector{B_ADD1, B_ADD2})
                rs.push_back(c);
            break;
        case op::EDIT:
            if (is_a) {
                rs[1] = A_EDIT2;
                rs[3] = A_EDIT4;
            } else {
                rs[1] = B_EDIT2;
            }
            break;
        case op::DELETE: {
            std::vector<int> gone = is_a ? A_DELETE : B_DELETE;
            std::vector<content> kept;
            for (std::size_t i = 0; i < rs.size(); ++i)
                if (std::find(gone.begin(), gone.end(), static_cast<int>(i + 1)) == gone.end())
                    kept.push_back(rs[i]);
            rs = kept;
            break;
        }
        case op::END:
            break;
    }
    return rs;
}

// A's operation in two pieces, with what A has printed when it waits between them.
struct held_op {
    std::string first, waits_at, rest;
};

held_op held(op o, const std::string& name) {
    held_op h;
    switch (o) {
        case op::ADD: {
            // Two records asked for: the first typed whole, the second up to its 11th field.
            auto [head, tail] = split_answers(A_ADD2, 10);
            h.first = open_db(name) + item(1) + "2\n" + answers_of(A_ADD1) + head;
            h.waits_at = opened() + ADD_COUNT + ENTRY + joined(ENTRY_PROMPTS, 11);
            h.rest = tail;
            break;
        }
        case op::EDIT: {
            // Records 2 and 4: the first written in place already, the second half typed.
            auto [head, tail] = split_answers(A_EDIT4, 10);
            h.first = open_db(name) + item(2) + "2\n2\n4\n" + answers_of(A_EDIT2) + head;
            h.waits_at = opened() + EDIT_COUNT + EDIT_NUMBER + EDIT_NUMBER +
                         joined(edit_prompts(START_RECORDS[1]), 20) +
                         joined(edit_prompts(START_RECORDS[3]), 11);
            h.rest = tail;
            break;
        }
        case op::DELETE:
            // The count answered, the numbers not yet.
            h.first = open_db(name) + item(4) + "2\n";
            h.waits_at = opened() + DELETE_COUNT + DELETE_NUMBER;
            h.rest = "1\n3\n";
            break;
        case op::END:  // nothing to hold: A is always in the middle of a change
            ADD_FAILURE() << "A cannot be held at the end of its session";
            break;
    }
    h.rest += ESC;
    return h;
}

// B's whole session at once, and the first prompt its operation would print.
std::pair<std::string, std::string> whole(op o, const std::string& name) {
    switch (o) {
        case op::ADD:
            return {open_db(name) + item(1) + "2\n" + answers_of(B_ADD1) + answers_of(B_ADD2) + ESC,
                    ADD_COUNT};
        case op::EDIT:
            return {open_db(name) + item(2) + "1\n2\n" + answers_of(B_EDIT2) + ESC, EDIT_COUNT};
        case op::DELETE:
            return {open_db(name) + item(4) + "1\n2\n" + ESC, DELETE_COUNT};
        case op::END:
            return {open_db(name) + ESC, ""};
    }
    return {};
}

// ---- what the directories hold -------------------------------------------------------------
std::vector<fs::path> kept_files(const fs::path& dir) {
    std::vector<fs::path> v;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(KEPT_PREFIX, 0) == 0) v.push_back(e.path());
    return v;
}

std::string read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool whole_database(const std::string& b) {
    if (b.size() < 2) return false;
    auto q = static_cast<std::int16_t>(static_cast<unsigned char>(b[0]) |
                                       static_cast<unsigned char>(b[1]) << 8);
    return q >= 0 && b.size() == 2 + raw::RECLEN * static_cast<std::size_t>(q);
}

int waiting_lines(const std::string& err) {
    int n = 0;
    for (std::size_t at = 0; (at = err.find(IN_USE_WAITING + "\n", at)) != std::string::npos; ++at)
        ++n;
    return n;
}

// Kept copies that a session made of a working copy it found changed since: they must be whole.
int check_kept(const std::vector<fs::path>& dirs) {
    int n = 0;
    for (const auto& d : dirs)
        for (const auto& k : kept_files(d)) {
            EXPECT_TRUE(whole_database(read_file(k))) << k;
            ++n;
        }
    return n;
}

// ---- A held in the middle, B started against it --------------------------------------------
struct pair_row {
    op a, b;
    const char* trap;
};

// clang-format off
const pair_row PAIRS[] = {
    {op::ADD,    op::ADD,    "B copies the old file and A's records vanish in its rename"},
    {op::ADD,    op::EDIT,   "B edits the file A's rename has just replaced, or edits before it"},
    {op::ADD,    op::DELETE, "B's number is counted in A's result, not in the old file"},
    {op::EDIT,   op::ADD,    "B's copy is taken before A's second record is written in place"},
    {op::EDIT,   op::EDIT,   "both write record 2: the later edit must be the one kept"},
    {op::EDIT,   op::DELETE, "B deletes the record A is still writing"},
    {op::DELETE, op::ADD,    "B's records are numbered after the old count, not A's"},
    {op::DELETE, op::EDIT,   "B's 2 is A's renumbered 4; B's edit lands on the old 2"},
    {op::DELETE, op::DELETE, "B's 2 is A's renumbered 4; deleting the old 2 loses a record"},
    // Only where both share a working copy: B's end would empty the one A is filling.
    {op::ADD,    op::END,    "B's end empties test1.txt under A's addition"},
    {op::DELETE, op::END,    "B's end empties test1.txt under A's deletion"},
};
// clang-format on

int kept_in_pairs = 0;

void held_and_started(const pair_row& row, bool own_directory) {
    sandbox box;
    const fs::path a_dir = box.at("a"), b_dir = own_directory ? box.at("b") : a_dir;
    fs::create_directories(a_dir);
    fs::create_directories(b_dir);
    const fs::path db = a_dir / "db";
    std::ofstream(db, std::ios::binary) << file_of(START_RECORDS);
    const std::string b_name = own_directory ? "../a/db" : "db";
    // B meets the working copy's lock first when both of them use the same working copy (an end
    // of a session copies nothing, but empties it under that lock).
    const bool both_copy = row.a != op::EDIT && row.b != op::EDIT;
    const std::string b_waits_for = !own_directory && both_copy ? "test1.txt" : b_name;

    session a(a_dir);
    held_op h = held(row.a, "db");
    a.send(h.first);
    ASSERT_TRUE(a.wait_out(h.waits_at)) << "A never came to wait in the middle; it printed\n"
                                        << a.out() << "\nand\n"
                                        << a.err();
    const std::string while_held = read_file(db);

    session b(b_dir);
    auto [input, first_prompt] = whole(row.b, b_name);
    b.send(input);
    b.close_input();
    const std::string line = in_use(b_waits_for);
    // Any wait at all, so that a B that went past the lock and waits at its end instead is
    // caught at once.
    b.wait_until([&] { return waiting_lines(b.err()) > 0; });
    ASSERT_EQ(b.err().rfind(line, 0), 0u) << "B's stderr: " << b.err();
    // The line comes just before the lock is waited on: B must now sleep in that wait.
    EXPECT_TRUE(b.asleep_in(SYS_flock)) << "B did not wait for the lock";
    EXPECT_TRUE(b.running());
    if (!first_prompt.empty()) {
        EXPECT_EQ(b.out().find(first_prompt), std::string::npos) << "B went past the lock";
    }
    EXPECT_EQ(read_file(db), while_held) << "the database changed while A held it";
    EXPECT_EQ(a.out(), h.waits_at) << "A moved on by itself";

    a.send(h.rest);
    session::finish_all({&a, &b});
    EXPECT_EQ(a.outcome().status, 0) << "A: " << a.err();
    EXPECT_EQ(b.outcome().status, 0) << "B: " << b.err();
    // One line for the wait of its operation; a second only if its own end of the session
    // found A's end of the session holding the working copy.
    EXPECT_EQ(b.err().rfind(line, 0), 0u) << b.err();
    const std::string end_wait = in_use("test1.txt");
    const int waits = waiting_lines(b.err());
    EXPECT_TRUE(waits == 1 ||
                (waits == 2 && b.err().find(end_wait, line.size()) != std::string::npos))
        << b.err();
    // The result is that of A's operation followed by B's.
    const std::string expected = file_of(after(row.b, false, after(row.a, true, START_RECORDS)));
    EXPECT_EQ(read_file(db), expected) << "as A then B would leave it";
    // Each end of a session empties the working copy it used.
    EXPECT_EQ(read_file(a_dir / "test1.txt"), "");
    EXPECT_EQ(read_file(b_dir / "test1.txt"), "");
    kept_in_pairs += check_kept({a_dir, b_dir});
}

TEST(Instances, OneHeldInTheMiddleTheOtherWaitsAndFollows) {
    kept_in_pairs = 0;
    int pairs = 0;
    for (bool own : {false, true})
        for (const pair_row& row : PAIRS) {
            if (own && row.b == op::END) continue;
            ++pairs;
            SCOPED_TRACE(std::string("A ") + name_of(row.a) + ", B " + name_of(row.b) +
                         (own ? " from a directory of its own" : " in A's directory") + ": " +
                         row.trap);
            held_and_started(row, own);
        }
    std::cout << "[ figures  ] " << pairs << " held pairs, " << kept_in_pairs
              << " copies kept as unfinished\n";
}

// ---- free-running rounds -------------------------------------------------------------------
// Two sessions started together, one straight after the other with no word between them, each
// adding a record of its own and editing a record the other leaves alone. The first started
// adds first and the second edits first, so the second's edit meets the first's addition in
// flight; which of the two starts first alternates, and every second pair of rounds the second
// works from a directory of its own.
TEST(Instances, TwoStartedTogetherLoseNothingRoundAfterRound) {
    constexpr int ROUNDS = 100;
    int lost = 0, collided = 0, kept = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool own = round / 2 % 2 == 1, y_first = round % 2 == 1;
        sandbox box;
        const fs::path x_dir = box.at("a"), y_dir = own ? box.at("b") : x_dir;
        fs::create_directories(x_dir);
        fs::create_directories(y_dir);
        std::ofstream(x_dir / "db", std::ios::binary) << file_of(standards(2));
        const auto f = static_cast<float>(round * 100);
        const std::string tag = std::to_string(100 + round).substr(0, 3);
        const content x_add{"X" + tag, 10000 + f, "XADD"}, y_add{"Y" + tag, 20000 + f, "YADD"},
            x_edit{"XE01", 30000 + f, "XE01"}, y_edit{"YE02", 40000 + f, "YE02"};
        auto script = [](const std::string& name, bool add_first, const content& add, int k,
                         const content& ed) {
            const std::string adding = item(1) + "1\n" + answers_of(add),
                              editing = item(2) + "1\n" + std::to_string(k) + "\n" + answers_of(ed);
            return open_db(name) + (add_first ? adding + editing : editing + adding) + ESC;
        };
        const std::string x_script = script("db", !y_first, x_add, 1, x_edit),
                          y_script = script(own ? "../a/db" : "db", y_first, y_add, 2, y_edit);
        std::optional<session> x, y;
        if (y_first) {
            y.emplace(y_dir);
            y->send(y_script);
            x.emplace(x_dir);
            x->send(x_script);
        } else {
            x.emplace(x_dir);
            x->send(x_script);
            y.emplace(y_dir);
            y->send(y_script);
        }
        session::finish_all({&*x, &*y});
        EXPECT_EQ(x->outcome().status, 0) << x->err();
        EXPECT_EQ(y->outcome().status, 0) << y->err();
        collided += waiting_lines(x->err()) + waiting_lines(y->err()) > 0;
        kept += check_kept({x_dir, y_dir});

        // The two edits in their places, the two additions after them in either order.
        const std::string got = read_file(x_dir / "db");
        const std::string one = file_of({x_edit, y_edit, x_add, y_add}),
                          other = file_of({x_edit, y_edit, y_add, x_add});
        if (got != one && got != other) {
            ++lost;
            ADD_FAILURE() << "the database holds\n" << hex(got);
        }
    }
    std::cout << "[ figures  ] " << ROUNDS << " rounds of two instances, " << collided
              << " in which one waited for the other, " << lost << " with a loss, " << kept
              << " copies kept as unfinished\n";
}

}  // namespace
