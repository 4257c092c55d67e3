// Hostile input end to end: huge lines at the real prompts, endless escape sequences, a prompt
// refused again and again. The transcript and the file bytes show nothing split or lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "support/records.h"
#include "support/run.h"
#include "support/texts.h"
#include "text/cp866.h"

namespace {

using namespace e2e;

TEST(HostileEndToEnd, ARefusedCountDropsItsWholeLine) {
    // Once the line was split at 16 KiB: "1" and "2" answered the next prompts and record 2 went.
    sandbox box;
    box.write("db", raw::database(3));
    auto r = run(box, open_db("db") + item(4) + std::string(16383, 'x') + " 1 2\n1\n3\n" + ESC);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, opened() + DELETE_COUNT + NOT_NUMBER + DELETE_COUNT + DELETE_NUMBER);
    EXPECT_EQ(box.read("db"),
              raw::count_word(2) + raw::standard_record(0, 1) + raw::standard_record(1, 2));
}

TEST(HostileEndToEnd, BlanksBeforeANumberLoseNoDigit) {
    // Once the 16,384th byte of a line was lost: "12" after 16,383 blanks was stored as 2.
    sandbox box;
    std::string rest = answers("N", 1, "P");
    rest = rest.substr(rest.find(" 2 "));  // the numbers after the diameter, and the supplier
    auto r = run(
        box, new_db("n.db") + item(1) + "1\nN\n" + std::string(16383, ' ') + "12\n" + rest + ESC);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string rec = box.read("n.db").substr(2, raw::RECLEN);
    float d = 0;
    std::memcpy(&d, rec.data() + 12, 4);
    EXPECT_EQ(d, 12.0f);
}

TEST(HostileEndToEnd, AnEditPromptRefusedOftenIsPrintedAgainEachTime) {
    sandbox box;
    box.write("db", raw::database(1));
    std::string typed;
    for (int k = 0; k < 6; ++k) typed += "ABCDEFGHIJ\n";
    auto r = run(box, open_db("db") + item(2) + "1\n1\n" + typed + answers("T", 1, "P") + ESC);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string prompt = TYP_EDIT + "T001" + TYP_EDIT_END;
    const std::string refusal = too_long(9);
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

// ---- the program's own streams -------------------------------------------------------------
// Runs the program in `box` with `input` and the given descriptors as stdin and stdout; returns
// its status and what it wrote on stderr.
std::pair<int, std::string> with_streams(const sandbox& box, int in, int out) {
    int err[2];
    if (::pipe(err) != 0) return {-1, "pipe"};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err[1], 2);
        if (::chdir(box.dir.c_str()) != 0) _exit(126);
        ::execl(EQUIPDB_BIN, EQUIPDB_BIN, static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(err[1]);
    std::string said;
    char b[4096];
    for (ssize_t n; (n = ::read(err[0], b, sizeof b)) > 0;)
        said.append(b, static_cast<std::size_t>(n));
    ::close(err[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st), said};
}

int input_file(const sandbox& box, const std::string& bytes) {
    box.write("script", bytes);
    return ::open(box.at("script").c_str(), O_RDONLY);
}

TEST(HostileEndToEnd, AClosedOutputIsAFailureNotASuccess) {
    sandbox box;
    box.write("db", raw::database(2));
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    ::close(p[0]);  // nobody will read the dialogue
    int in = input_file(box, open_db("db") + item(1) + "1\n" + answers("N", 1, "Q") + ESC);
    auto [status, said] = with_streams(box, in, p[1]);
    ::close(p[1]);
    ::close(in);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, cannot("write", "standard output", "Broken pipe"));
    // The dialogue went out before the database would change, and found no reader.
    EXPECT_EQ(box.read("db"), raw::database(2));
}

// With every answer waiting in the input, the dialogue's first write comes before the database
// changes: a script that tries again on failure makes its change once.
TEST(HostileEndToEnd, AFullOutputLeavesTheDatabaseAsItWas) {
    struct row {
        const char* what;
        std::string input;
        bool exists;  // the database is there before
    };
    const row rows[] = {
        {"add", open_db("db") + item(1) + "1\n" + answers("N003", 3, "Q003") + ESC, true},
        {"add to a new database", new_db("db") + item(1) + "1\n" + answers("N", 1, "Q") + ESC,
         false},
        {"delete", open_db("db") + item(4) + "1\n1\n" + ESC, true},
        {"edit", open_db("db") + item(2) + "1\n1\n" + answers("E001", 5, "F001") + ESC, true},
    };
    for (const row& r : rows) {
        sandbox box;
        if (r.exists) box.write("db", raw::database(2));
        int in = input_file(box, r.input);
        int out = ::open("/dev/full", O_WRONLY);
        auto [status, said] = with_streams(box, in, out);
        ::close(out);
        ::close(in);
        EXPECT_EQ(status, 1) << r.what;
        EXPECT_EQ(said, cannot("write", "standard output", "No space left on device")) << r.what;
        EXPECT_EQ(box.exists("db"), r.exists) << r.what;
        if (r.exists) {
            EXPECT_EQ(box.read("db"), raw::database(2)) << r.what;
        }
    }
}

TEST(HostileEndToEnd, AnUnreadableInputIsNoEndOfInput) {
    sandbox box;
    int in = ::open(box.dir.c_str(), O_RDONLY | O_DIRECTORY);  // reads fail with EISDIR
    int out = ::open("/dev/null", O_WRONLY);
    auto [status, said] = with_streams(box, in, out);
    ::close(in);
    ::close(out);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, cannot("read", "standard input", "Is a directory"));
}

// ---- names that lead to something other than a database -------------------------------------
TEST(HostileEndToEnd, ANonRegularFileIsRefusedAtItsOpenAndNeverReplaced) {
    struct row {
        const char* what;
        std::string startup;
        std::string word;
    };
    const row rows[] = {
        {"opened at start-up", "2 x", FACK},
        {"named as new, then added to", "1 x", FACK1},
    };
    for (const auto& r : rows) {
        for (const char* kind : {"fifo", "socket", "device"}) {
            sandbox box;
            std::string made = kind;
            if (made == "fifo") {
                ASSERT_EQ(::mkfifo(box.at("x").c_str(), 0644), 0);
            } else if (made == "socket") {
                int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un a{};
                a.sun_family = AF_UNIX;
                std::strncpy(a.sun_path, box.at("x").c_str(), sizeof a.sun_path - 1);
                ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
                ::close(s);
            } else if (::geteuid() == 0) {  // a copy of /dev/null: as root, it is the real thing
                ASSERT_EQ(::mknod(box.at("x").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
            } else {
                std::filesystem::create_symlink("/dev/null", box.at("x"));
            }
            auto res = run(box, KEY + r.startup + "\n" + KEY + item(1) + "0\n" + ESC);
            EXPECT_EQ(res.status, 1) << r.what << ", " << kind;
            EXPECT_EQ(res.out.substr(res.out.size() - r.word.size()), r.word) << kind;
            EXPECT_EQ(res.err, cannot("open", "x", NOT_REGULAR)) << r.what << kind;
            auto st = std::filesystem::status(box.at("x")).type();
            EXPECT_NE(st, std::filesystem::file_type::regular) << r.what << ", " << kind;
        }
    }
}

TEST(HostileEndToEnd, ANameThatLeadsToTheWorkingCopyIsRefused) {
    const std::string refused = WORKCOPY_NAME;
    {  // a link to a working copy that does not exist yet
        sandbox box;
        std::filesystem::create_symlink("test1.txt", box.at("link"));
        auto r = run(box, KEY + "1 link\nok.db\n" + KEY + ESC);
        EXPECT_EQ(r.out, START + NEWNAME + refused + NEWNAME + OK);
    }
    {  // a working copy that is itself a dangling link to the database being named
        sandbox box;
        std::filesystem::create_symlink("db", box.at("test1.txt"));
        auto r = run(box, KEY + "1 db\nok.db\n" + KEY + ESC);
        EXPECT_EQ(r.out.substr(0, (START + NEWNAME + refused + NEWNAME).size()),
                  START + NEWNAME + refused + NEWNAME);
    }
}

TEST(HostileEndToEnd, AWorkingCopyThatIsALinkIsNeverWrittenThrough) {
    sandbox box;
    box.write("elsewhere", "precious");
    std::filesystem::create_symlink("elsewhere", box.at("test1.txt"));
    auto r = run(box, new_db("n.db") + ESC);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, created() + FACK);
    EXPECT_EQ(r.err, cannot("open", "test1.txt", NOT_REGULAR));
    EXPECT_EQ(box.read("elsewhere"), "precious");
}

}  // namespace
