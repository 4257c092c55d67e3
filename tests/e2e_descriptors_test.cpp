// The program started without one of its standard descriptors, as a cron job, a daemon's child
// or a script's `>&-` starts it: no file it opens takes that number, so neither the dialogue nor
// a message is ever written into the database or the working copy. And a dialogue whose output
// is lost ends the session before the database changes, not after.
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/records.h"
#include "support/run.h"
#include "support/session.h"
#include "support/texts.h"

namespace {

using namespace e2e;

using files = std::map<std::string, std::string>;

// Every entry of the directory, by name, with its bytes.
files files_in(const sandbox& box) {
    files f;
    for (const auto& e : std::filesystem::directory_iterator(box.dir)) {
        std::string name = e.path().filename().string();
        f[name] = box.read(name);
    }
    return f;
}

const std::string DB = raw::database(3);

// A stage of a session, its answers one by one, and how it ends with every descriptor there.
struct stage {
    const char* what;
    std::vector<std::string> answers;
    int status;
    files left;  // every file in the directory afterwards
};

std::vector<stage> stages() {
    // The title's key and the name come together, so that with a pause the first wait comes
    // with the database open, at the key after "ok".
    const std::vector<std::string> open = {KEY + "2 db\n", KEY};
    auto then = [&](std::vector<std::string> more) {
        std::vector<std::string> all = open;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const std::string typed = answers("N004", 4, "Q004");
    const std::string added = raw::count_word(4) + DB.substr(2) + raw::record(4, "N004", 4, "Q004");
    const std::string deleted =
        raw::count_word(2) + raw::standard_record(0, 1) + raw::standard_record(2, 2);
    // clang-format off
    return {
        // The input ends at the key after "ok", the database open: where a missing stderr
        // once let it take that number, the message of that end was written into it.
        {"start",          {KEY, "2 db\n"},                     1, {{"db", DB}}},
        {"open and leave", then({ESC}),                         0, {{"db", DB}, {"test1.txt", ""}}},
        {"list",           then({item(5), KEY, KEY, KEY, ESC}), 0, {{"db", DB}, {"test1.txt", ""}}},
        {"add",            then({item(1), "1\n", typed, ESC}),  0, {{"db", added}, {"test1.txt", ""}}},
        {"delete",         then({item(4), "1\n", "2\n", ESC}),  0, {{"db", deleted}, {"test1.txt", ""}}},
    };
    // clang-format on
}

TEST(Descriptors, AClosedStandardDescriptorIsNeverAFile) {
    const char* names[] = {"stdin", "stdout", "stderr"};
    for (const stage& sg : stages()) {
        for (int closed = 0; closed <= 2; ++closed) {
            for (bool pause : {false, true}) {
                SCOPED_TRACE(std::string(names[closed]) + " closed, " + sg.what +
                             (pause ? ", a pause after each answer" : ", all answers at once"));
                sandbox box;
                box.write("db", DB);
                session s(box.dir, {}, {}, closed);
                std::string all;
                for (std::size_t k = 0; k < sg.answers.size(); ++k) {
                    all += sg.answers[k];
                    if (!pause || k + 1 == sg.answers.size()) continue;
                    s.send(all);
                    all.clear();
                    // The program waits for each answer, as for a person's; without stdin or
                    // stdout it has ended already.
                    EXPECT_EQ(s.asleep_in(SYS_read), closed == 2) << "after answer " << k + 1;
                }
                s.send(all);
                result r = s.finish();
                if (closed == 0) {
                    EXPECT_EQ(r.status, 1);
                    EXPECT_EQ(r.err, cannot("read", "standard input", "Bad file descriptor"));
                    EXPECT_EQ(files_in(box), (files{{"db", DB}}));
                } else if (closed == 1) {
                    EXPECT_EQ(r.status, 1);
                    EXPECT_EQ(r.err, cannot("write", "standard output", "Bad file descriptor"));
                    EXPECT_EQ(files_in(box), (files{{"db", DB}}));  // no test1.txt either
                } else {
                    EXPECT_EQ(r.status, sg.status);
                    EXPECT_EQ(r.err, "");
                    EXPECT_EQ(files_in(box), sg.left);
                }
            }
        }
    }
}

TEST(Descriptors, ArgumentsNeedStdoutButNotStdin) {
    struct row {
        const char* arg;
        int closed;
        int status;
        std::string out, err;
    };
    const std::string no_stdout = cannot("write", "standard output", "Bad file descriptor");
    const row rows[] = {
        {"--help", 1, 1, "", no_stdout},
        {"--version", 1, 1, "", no_stdout},
        {"--version", 0, 0, VERSION_LINE, ""},
        {"--help", 0, 0, USAGE + " [--help | --version]\n", ""},  // its first line
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.arg) + (r.closed ? " without stdout" : " without stdin"));
        sandbox box;
        session s(box.dir, {}, {}, r.closed, {r.arg});
        result res = s.finish();
        EXPECT_EQ(res.status, r.status);
        EXPECT_EQ(res.out.substr(0, r.out.size()), r.out);
        if (r.out.empty()) {
            EXPECT_EQ(res.out, "");
        }
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(files_in(box), files{});
    }
}

// A reader that goes away after one change: the next change is not made, and the message says
// that the first stands.
TEST(Descriptors, AnOutputLostAfterAChangeKeepsIt) {
    sandbox box;
    box.write("db", DB);
    session s(box.dir);
    s.send(open_db("db") + item(1) + "1\n" + answers("N004", 4, "Q004"));
    ASSERT_TRUE(s.asleep_in(SYS_read)) << s.err();  // at the menu, the record added
    const std::string typed = answers("N004", 4, "Q004");
    const std::string added = raw::count_word(4) + DB.substr(2) + raw::record(4, "N004", 4, "Q004");
    ASSERT_EQ(box.read("db"), added);
    s.close_output();
    s.send(item(4) + "1\n1\n" + ESC);
    result r = s.finish();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, cannot("write", "standard output", "Broken pipe", KEPT_BEFORE));
    EXPECT_EQ(box.read("db"), added);
}

}  // namespace
