// A catalogue shared: two names of one file, a group of users in a shared directory, and another
// program that puts a file of its own under the database's name while an operation runs.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/records.h"
#include "support/run.h"
#include "support/session.h"
#include "support/texts.h"
#include "text/cp866.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

const std::string OLD = raw::database(3);
// What another program puts under the database's name: a database of its own.
const std::string OTHER = raw::count_word(1) + raw::record(1, "X001", 900, "Y001");

// A database's bytes with one record more, typed as answers(typ, first, post).
std::string plus(const std::string& db, const std::string& typ, float first,
                 const std::string& post) {
    const int had = static_cast<int>((db.size() - 2) / raw::RECLEN);
    return raw::count_word(had + 1) + db.substr(2) + raw::record(had + 1, typ, first, post);
}

// A session adding that one record to the database "db".
std::string add_one(const std::string& typ, float first, const std::string& post) {
    return open_db("db") + item(1) + "1\n" + answers(typ, first, post) + ESC;
}

struct stat stat_of(const fs::path& p) {
    struct stat sb {};
    ::stat(p.c_str(), &sb);
    return sb;
}

std::string bytes_of(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::size_t occurrences(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// The umask of the sessions started while it lives (they inherit it).
struct umask_for_children {
    mode_t old;
    explicit umask_for_children(mode_t m) : old(::umask(m)) {}
    ~umask_for_children() { ::umask(old); }
};

// ---- two users of one group, made where the test runs as root ------------------------------
struct people {
    user owner, member;
    gid_t team;
};

// Runs a command of the system to its end, its output thrown away: what it did is looked at
// afterwards.
void command(std::vector<std::string> argv) {
    auto a = cstrs(argv);
    pid_t pid = ::fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp(a[0], a.data());
        _exit(127);
    }
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

std::optional<user> as_user(const char* name) {
    const passwd* pw = ::getpwnam(name);
    if (!pw) return std::nullopt;
    user u{pw->pw_uid, pw->pw_gid, {}};
    int n = 0;
    ::getgrouplist(name, pw->pw_gid, nullptr, &n);
    u.groups.resize(static_cast<std::size_t>(n));
    ::getgrouplist(name, pw->pw_gid, u.groups.data(), &n);
    return u;
}

bool in_group(const user& u, gid_t g) {
    return std::find(u.groups.begin(), u.groups.end(), g) != u.groups.end();
}

// Users are made once and kept: another run of the suite may be using them right now. Another
// run may be making them too, and holding the user database while it does: each is tried until
// it is there.
std::optional<people> make_people(std::string& why) {
    if (::geteuid() != 0) {
        why = "the test does not run as root, so it cannot make the users";
        return std::nullopt;
    }
    if (!on_path("useradd") || !on_path("groupadd")) {
        why = "useradd and groupadd are needed";
        return std::nullopt;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const group* gr = nullptr;
    std::optional<user> owner, member;
    for (;;) {
        if (!(gr = ::getgrnam("equipdb-team"))) command({"groupadd", "-f", "equipdb-team"});
        for (const char* name : {"equipdb-owner", "equipdb-member"})
            if (!::getpwnam(name))
                command({"useradd", "--system", "--no-create-home", "--user-group", "--groups",
                         "equipdb-team", name});
        gr = ::getgrnam("equipdb-team");
        owner = as_user("equipdb-owner");
        member = as_user("equipdb-member");
        if ((gr && owner && member) || std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!gr || !owner || !member) {
        why = "useradd or groupadd failed";
        return std::nullopt;
    }
    if (!in_group(*owner, gr->gr_gid) || !in_group(*member, gr->gr_gid)) {
        why = "equipdb-owner and equipdb-member are not both in equipdb-team";
        return std::nullopt;
    }
    return people{*owner, *member, gr->gr_gid};
}

// ---- the program stopped where the database may be replaced --------------------------------
// strace stops the program (SIGSTOP) as it enters the first call of one kind.
std::vector<std::string> stop_at(const fs::path& trace, const std::string& call) {
    return {"strace",
            "-f",
            "-o",
            trace.string(),
            "-e",
            "trace=" + call,
            "--inject=" + call + ":signal=SIGSTOP:when=1"};
}

// Waits until the program has stopped there, and gives its process id (0 when it never did).
// Only strace can tell: under it the program is in a tracing stop at every call it makes, and
// strace writes "<pid> --- stopped by SIGSTOP ---" once the stop is the signal's.
pid_t stopped_program(session& s, const fs::path& trace) {
    pid_t pid = 0;
    bool stopped = s.wait_until(
        [&] {
            for (const std::string& l : trace_lines(trace))
                if (l.find(" --- stopped by SIGSTOP ---") != std::string::npos) {
                    pid = static_cast<pid_t>(std::stol(l));
                    return true;
                }
            return false;
        },
        30000);
    return stopped ? pid : 0;
}

// ---- the rows ------------------------------------------------------------------------------
enum class kind { LINKED, GROUP_DIR, STICKY_DIR, RIGHTS, REPLACED };

struct row {
    kind k;
    const char* what;
    const char* trap;
    // REPLACED: the session's input up to where the file is replaced, what it has printed by
    // then (or, with `call`, the call strace stops it at), the rest of its input; whether the
    // database and its replacement have a second name each; what stderr says, and what the
    // working copy holds then (none: not looked at).
    std::string input = {}, waits_for = {}, rest = {}, call = {};
    bool second_name = false;
    std::string says = {};
    std::optional<std::string> test1 = {};
};

const std::string NOT_WRITTEN = replaced("db");
const std::string NOT_WRITTEN_IN_TEST1 = replaced("db", IN_TEST1);

// Two names of one file, "a/db" and "b/db".
void two_names(const sandbox& box) {
    fs::create_directories(box.at("a"));
    fs::create_directories(box.at("b"));
    box.write("a/db", OLD);
    fs::create_hard_link(box.at("a/db"), box.at("b/db"));
}

// Two names of one file in two directories: A held in the middle of an addition in one, B
// adding through the other must wait for it; then both started together, round after round.
void linked(const row&) {
    sandbox box;
    two_names(box);

    session a(box.at("a"));
    a.send(open_db("db") + item(1) + "2\n" + answers("A001", 100, "Q001"));
    ASSERT_TRUE(a.wait_out(opened() + ADD_COUNT + ENTRY + TYP_PROMPT))
        << "A never came to its second record:\n"
        << a.out() << a.err();
    session b(box.at("b"));
    b.send(add_one("B001", 300, "S001"));
    b.close_input();
    const std::string line = in_use("db");
    ASSERT_TRUE(b.wait_err(line)) << "B did not wait: " << b.err();
    EXPECT_TRUE(b.asleep_in(SYS_flock)) << "B did not wait for the lock";
    EXPECT_EQ(b.out().find(ADD_COUNT), std::string::npos) << "B went past the lock";
    EXPECT_EQ(box.read("a/db"), OLD) << "the database changed while A held it";

    a.send(answers("A002", 200, "Q002") + ESC);
    session::finish_all({&a, &b});
    EXPECT_EQ(a.outcome().status, 0) << a.err();
    EXPECT_EQ(b.outcome().status, 0) << b.err();
    EXPECT_EQ(a.err(), "");
    EXPECT_EQ(b.err(), line) << "said once";
    const std::string both =
        plus(plus(plus(OLD, "A001", 100, "Q001"), "A002", 200, "Q002"), "B001", 300, "S001");
    EXPECT_EQ(box.read("a/db"), both) << "A's records, then B's";
    EXPECT_TRUE(fs::equivalent(box.at("a/db"), box.at("b/db"))) << "the names were parted";

    constexpr int ROUNDS = 30;
    int waited = 0, lost = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        sandbox together;
        two_names(together);
        session x(together.at("a")), y(together.at("b"));
        x.send(add_one("X001", 100, "Q001"));
        y.send(add_one("Y001", 300, "S001"));
        session::finish_all({&x, &y});
        EXPECT_EQ(x.outcome().status, 0) << x.err();
        EXPECT_EQ(y.outcome().status, 0) << y.err();
        waited += !x.err().empty() || !y.err().empty();
        const std::string got = together.read("a/db");
        if (got != plus(plus(OLD, "X001", 100, "Q001"), "Y001", 300, "S001") &&
            got != plus(plus(OLD, "Y001", 300, "S001"), "X001", 100, "Q001")) {
            ++lost;
            ADD_FAILURE() << "round " << round << ": the database holds\n" << hex(got);
        }
    }
    std::cout << "[ figures  ] " << ROUNDS << " rounds of two names added to at once, " << waited
              << " in which one waited, " << lost << " with a loss\n";
}

// A database of one user's in a directory of the group's: another member adds, then the owner.
void shared_directory(const row& r, const people& p) {
    sandbox box;
    ASSERT_EQ(::chmod(box.dir.c_str(), 0755), 0);  // the users may reach into it
    const fs::path dir = box.at("shared"), db = dir / "db";
    fs::create_directories(dir);
    const bool sticky = r.k == kind::STICKY_DIR;
    ASSERT_EQ(::chown(dir.c_str(), 0, sticky ? 0 : p.team), 0);
    ASSERT_EQ(::chmod(dir.c_str(), sticky ? 01777 : 02775), 0);
    std::ofstream(db, std::ios::binary) << OLD;
    ASSERT_EQ(::chown(db.c_str(), p.owner.uid, p.team), 0);
    ASSERT_EQ(::chmod(db.c_str(), 0664), 0);
    auto kept = [&](const char* after) {
        struct stat sb = stat_of(db);
        EXPECT_EQ(sb.st_uid, p.owner.uid) << "the owner, " << after;
        EXPECT_EQ(sb.st_gid, p.team) << "the group, " << after;
        EXPECT_EQ(sb.st_mode & 07777, 0664u) << "the mode, " << after;
    };

    std::string with_m = plus(OLD, "M001", 400, "V001");
    {
        umask_for_children narrow(077);  // a member who keeps new files to himself
        session m(dir, {}, {}, -1, {}, &p.member);
        m.send(add_one("M001", 400, "V001"));
        result got = m.finish();
        ASSERT_NE(got.status, 125) << "the session could not become the member";
        ASSERT_NE(got.status, 127) << "the member cannot run the program: its build directory "
                                      "must be open to others";
        EXPECT_EQ(got.status, 0) << got.err;
        EXPECT_EQ(got.err, "");
    }
    EXPECT_EQ(bytes_of(db), with_m);
    kept("after the member's addition");
    struct stat wc = stat_of(dir / "test1.txt");
    EXPECT_EQ(wc.st_gid, p.team) << "the working copy's group";
    EXPECT_EQ(wc.st_mode & 0777, 0664u) << "the working copy's permission bits";

    session o(dir, {}, {}, -1, {}, &p.owner);
    o.send(add_one("O001", 500, "W001"));
    result got = o.finish();
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(bytes_of(db), plus(with_m, "O001", 500, "W001"));
    kept("after the owner's addition");
    EXPECT_EQ(temp_files(dir), std::vector<std::string>{});
}

// A working copy this session makes is no more open than the database, whatever the umask.
void workcopy_rights(const row&) {
    sandbox box;
    box.write("db", OLD);
    ASSERT_EQ(::chmod(box.at("db").c_str(), 0640), 0);
    umask_for_children open_to_all(0);
    result got = run(box, add_one("N001", 600, "Z001"));
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(stat_of(box.at("test1.txt")).st_mode & 0777, 0640u);
}

// Another program renames a file of its own over the database while the operation runs.
void replaced(const row& r) {
    sandbox box;
    box.write("db", OLD);
    box.write("other", OTHER);
    box.write("test1.txt", "");  // made already: no call of its making is taken for the stop
    // Both linked, so that the database is rewritten in place whether it is looked at before the
    // replacement or after it.
    if (r.second_name) {
        fs::create_hard_link(box.at("db"), box.at("second"));
        fs::create_hard_link(box.at("other"), box.at("other's second"));
    }
    std::vector<std::string> prefix;
    if (!r.call.empty()) {
        ASSERT_TRUE(strace_available());
        prefix = stop_at(box.at("trace"), r.call);
    }
    session s(box.dir, prefix);
    s.send(r.input);
    pid_t stopped = 0;
    if (r.call.empty()) {
        ASSERT_TRUE(
            s.wait_until([&] { return s.out().find(r.waits_for) != std::string::npos; }, 30000))
            << s.out() << s.err();
    } else {
        stopped = stopped_program(s, box.at("trace"));
        ASSERT_NE(stopped, 0) << "strace never stopped the program at " << r.call << ": "
                              << s.err();
    }
    fs::rename(box.at("other"), box.at("db"));
    if (stopped) ::kill(stopped, SIGCONT);
    s.send(r.rest);
    result got = s.finish();
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, r.says);
    ASSERT_GE(got.out.size(), 4u);
    EXPECT_EQ(got.out.substr(got.out.size() - FACK.size()), FACK) << "the failure word, last";
    EXPECT_EQ(occurrences(got.out, FACK), 1u) << "and once";
    EXPECT_EQ(box.read("db"), OTHER) << "the other program's file was written over";
    if (r.second_name) {
        EXPECT_EQ(box.read("second"), OLD) << "the old file was written";
    }
    if (r.test1) {
        EXPECT_EQ(box.read("test1.txt"), *r.test1);
    }
    EXPECT_EQ(temp_files(box.dir), std::vector<std::string>{});
}

TEST(Shared, NamesUsersAndOtherProgramsNeverLoseOrTakeTheCatalogue) {
    const std::string added = plus(OLD, "N001", 600, "Z001");
    const std::string deleted =
        raw::count_word(2) + raw::standard_record(0, 1) + raw::standard_record(2, 2);
    // clang-format off
    const row rows[] = {
        {kind::LINKED, "two hard links in two directories",
         "each instance locks its own name's directory: B's record or A's is lost"},
        {kind::GROUP_DIR, "a setgid group directory",
         "the member's new copy cannot be given the owner, and took the database by its rename"},
        {kind::STICKY_DIR, "a sticky directory",
         "the member may not rename over another's file, and failed without a word of test1.txt"},
        {kind::RIGHTS, "a new working copy under umask 0",
         "test1.txt, holding the same records, was open to all where the database is not"},
        {kind::REPLACED, "add, replaced while the record is typed",
         "the rename put the old content and the new record over the other file",
         open_db("db") + item(1) + "1\n", opened() + ADD_COUNT + TYP_PROMPT,
         answers("N001", 600, "Z001") + ESC, "", false, NOT_WRITTEN_IN_TEST1, added},
        {kind::REPLACED, "edit, replaced while the record is typed",
         "the edit landed on the old file, unlinked, and was lost",
         open_db("db") + item(2) + "1\n2\n", TYP_EDIT,
         answers("E002", 700, "R002") + ESC, "", false, NOT_WRITTEN},
        {kind::REPLACED, "delete, replaced once the database is read",
         "the numbers are asked first: the file read is the one replaced while test1.txt fills",
         open_db("db") + item(4) + "1\n2\n" + ESC, "", "", "pwrite64", false, NOT_WRITTEN_IN_TEST1,
         deleted},
        {kind::REPLACED, "add, replaced while the new copy is written",
         "the name was looked at before the new copy was made, not before its rename",
         add_one("N001", 600, "Z001"), "", "", "fchmod", false, NOT_WRITTEN_IN_TEST1, added},
        {kind::REPLACED, "add to a linked database, replaced before it is rewritten in place",
         "the file opened to be rewritten in place is the other program's",
         add_one("N001", 600, "Z001"), "", "", "fsync", true, NOT_WRITTEN_IN_TEST1, added},
    };
    // clang-format on
    std::string why;
    const std::optional<people> users = make_people(why);
    std::vector<std::string> skipped;
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.what) + ": " + r.trap);
        switch (r.k) {
            case kind::LINKED:
                linked(r);
                break;
            case kind::GROUP_DIR:
            case kind::STICKY_DIR:
                if (users)
                    shared_directory(r, *users);
                else
                    skipped.push_back(r.what);
                break;
            case kind::RIGHTS:
                workcopy_rights(r);
                break;
            case kind::REPLACED:
                replaced(r);
                break;
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << "rows with two users not run (" << why << ")";
}

}  // namespace
