// Failures and kills at each file call in turn: no half-done change lost, no file left broken.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/records.h"
#include "support/run.h"
#include "support/session.h"
#include "support/texts.h"
#include "support/workers.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// ---- what a directory holds ----------------------------------------------------------------
// The whole records of a database's bytes, without their numbers: deleting and a fresh start
// renumber records, their content is what must survive.
std::vector<std::string> contents_of(const std::string& file) {
    std::vector<std::string> v;
    for (std::size_t at = 2; at + raw::RECLEN <= file.size(); at += raw::RECLEN)
        v.push_back(file.substr(at + 2, raw::RECLEN - 2));
    return v;
}

// Kept copies of the working copy by name, with their bytes.
std::vector<std::pair<std::string, std::string>> kept(const sandbox& box) {
    std::vector<std::pair<std::string, std::string>> v;
    for (const auto& e : fs::directory_iterator(box.dir)) {
        std::string f = e.path().filename().string();
        if (f.rfind(KEPT_PREFIX, 0) == 0) v.emplace_back(f, box.read(f));
    }
    return v;
}

std::string temps(const sandbox& box) {
    std::string t;
    for (const std::string& f : temp_files(box.dir)) t += f + " ";
    return t;
}

// strace, tracing the swept call (and the writes, to tell a written file's close) into `trace`
// with descriptors shown as their paths, the n-th of the swept calls made to fail or kill.
std::vector<std::string> injecting(const fs::path& trace, const std::string& sys,
                                   const std::string& fault, long n) {
    return {"strace",
            "-f",
            "-y",
            "-o",
            trace.string(),
            "-e",
            "trace=" + sys + (sys == "pwrite64" ? "" : ",pwrite64"),
            "--inject=" + sys + ":" + fault + ":when=" + std::to_string(n)};
}

bool was_injected(const fs::path& trace) {
    for (const std::string& l : trace_lines(trace))
        if (l.find("(INJECTED)") != std::string::npos) return true;
    return false;
}

// A sweep's lines are "<n> i" (the fault was injected and all held), "<n> k" (the same, and
// the next session kept what the fault left unfinished), "<n> e" (the run ended by itself and
// all held), or "<n> !i <what went wrong>" and "<n> !e <what went wrong>" for the
// same two that went wrong.
struct tally {
    int injected = 0;
    int kept = 0;
    bool ended = false;
    std::vector<std::string> faults;
};

tally read_sweep(const std::string& lines) {
    tally t;
    std::istringstream in(lines);
    for (std::string l; std::getline(in, l);) {
        std::string v = l.substr(l.find(' ') + 1);
        if (v == "i" || v == "k" || v.rfind("!i", 0) == 0) ++t.injected;
        if (v == "k") ++t.kept;
        if (v == "e") t.ended = true;
        if (v.rfind("!", 0) == 0) t.faults.push_back(l);
    }
    return t;
}

// Runs one(n) for n = 1, 2, ... until a run ends by itself, right or wrong; at most `cap` runs.
// A run that went wrong under the fault does not end the sweep: the later calls are swept too.
template <class F>
std::string sweep(F one, long cap = 300) {
    std::string lines;
    for (long n = 1; n <= cap; ++n) {
        std::string v = one(n);
        lines += std::to_string(n) + " " + v + "\n";
        if (v == "e" || v.rfind("!e", 0) == 0) break;
    }
    return lines;
}

// ---- a half-done change --------------------------------------------------------------------
// The database has a second hard link, so an addition rewrites it in place: the working copy is
// synced, then the database is emptied and written again. Whatever stops that, the next session
// finds the whole new content in the working copy and keeps it before it empties it.
const std::string OLD = raw::database(3);
const std::string NEW = raw::count_word(5) + OLD.substr(2) + raw::record(4, "N004", 400, "Q004") +
                        raw::record(5, "N005", 500, "Q005");
const std::string LATER = raw::record(0, "Z999", 900, "Z999").substr(2);  // the next session's

struct half_row {
    bool in_pieces;     // each record sent once the program waits for it, so each is written
    const char* fault;  // strace's word for what the n-th pwrite64 meets
    const char* trap;
};

// clang-format off
const half_row HALF[] = {
    {false, "error=ENOSPC",   "a full disk as the database is written again: it is left empty"},
    {false, "signal=SIGKILL", "killed with the database emptied and the new content only in test1.txt"},
    {true,  "error=ENOSPC",   "a full disk after one record of two: the next session drops it"},
    {true,  "signal=SIGKILL", "killed with one of two records typed: nothing says it is unfinished"},
};
// clang-format on

// The faulted addition, whole or record by record.
result faulted_addition(const sandbox& box, const half_row& row, long n) {
    auto prefix = injecting(box.at("trace"), "pwrite64", row.fault, n);
    const std::string first = answers("N004", 400, "Q004"), second = answers("N005", 500, "Q005");
    if (!row.in_pieces)
        return run(box, open_db("db") + item(1) + "2\n" + first + second + ESC, {}, {}, prefix);
    session s(box.dir, prefix);
    const std::string asked = opened() + ADD_COUNT;
    s.send(open_db("db") + item(1) + "2\n");
    // A program that was stopped ends its output: it is sent no more.
    if (s.wait_out(asked + TYP_PROMPT)) {
        s.send(first);
        if (s.wait_out(asked + ENTRY + TYP_PROMPT)) s.send(second + ESC);
    }
    return s.finish();
}

std::string half_done(const half_row& row, long n) {
    sandbox box;
    box.write("db", OLD);
    if (::link(box.at("db").c_str(), box.at("other").c_str()) != 0) return "!e cannot link";
    result r = faulted_addition(box, row, n);
    // strace marks a failed call; a kill shows in how the run ended.
    const bool injected = was_injected(box.at("trace")) || r.signal == SIGKILL;
    const std::string db = box.read("db"), wc = box.read("test1.txt");
    std::string what;
    auto fault = [&](const std::string& w) {
        if (what.empty()) what = w;
    };
    if (r.status == 0 && db != NEW) fault("status 0 without the new content");
    if (r.status > 0 && r.err.rfind(SAYS, 0) != 0) fault("a silent failure: " + r.err);
    if (r.status < 0 && r.signal != SIGKILL) fault("died of signal " + std::to_string(r.signal));
    // The database is emptied only once the working copy holds the whole new content.
    if (db != OLD && db != NEW && !(db.empty() && wc == NEW)) fault("the database is " + hex(db));
    if (!injected && r.status != 0) fault("ended by itself with " + std::to_string(r.status));

    // The next session, untraced, adds one record.
    result next = run(box, open_db("db") + item(1) + "1\n" + answers("Z999", 900, "Z999") + ESC);
    if (next.status != 0) fault("the next session ended with " + std::to_string(next.status));
    std::vector<std::string> had = contents_of(db);
    had.push_back(LATER);
    std::string expected = raw::count_word(static_cast<int>(had.size()));
    for (std::size_t i = 0; i < had.size(); ++i)
        expected += raw::count_word(static_cast<int>(i + 1)) + had[i];
    if (box.read("db") != expected) fault("the next session left " + hex(box.read("db")));
    auto k = kept(box);
    const bool to_keep = !wc.empty() && wc != db;
    if (to_keep) {
        if (k.size() != 1 || k[0].second != wc)
            fault("the working copy was not kept whole: " + hex(wc));
        else if (next.err.find(kept_unfinished(k[0].first)) == std::string::npos)
            fault("the keeping was not told: " + next.err);
    } else if (!k.empty()) {
        fault("kept " + k[0].first + " with nothing unfinished");
    }
    // Every record of the old database survives somewhere, and of the new one once it has
    // replaced the old.
    std::vector<std::string> found = contents_of(box.read("db"));
    for (const auto& [name, bytes] : k)
        for (const auto& c : contents_of(bytes)) found.push_back(c);
    for (const std::string& want : db == OLD ? contents_of(OLD) : contents_of(NEW))
        if (std::find(found.begin(), found.end(), want) == found.end())
            fault("a record was lost: " + hex(want, 0, 10));
    if (box.read("test1.txt") != "") fault("the next session left a working copy");
    if (!temps(box).empty()) fault("left " + temps(box));
    const std::string mark = !injected ? "e" : to_keep ? "k" : "i";
    if (!what.empty())
        return "!" + mark + " " + what + " (status " + std::to_string(r.status) + ": " + r.err +
               ")";
    return mark;
}

TEST(Faults, AHalfDoneChangeSurvivesAFailureOrAKillAtEachWrite) {
    ASSERT_TRUE(strace_available());
    auto sweeps = in_workers(std::size(HALF), [](std::size_t k) {
        return sweep([&](long n) { return half_done(HALF[k], n); });
    });
    int cases = 0, kept = 0;
    for (std::size_t k = 0; k < std::size(HALF); ++k) {
        SCOPED_TRACE(std::string(HALF[k].fault) + (HALF[k].in_pieces ? " in pieces" : " at once") +
                     ": " + HALF[k].trap);
        tally t = read_sweep(sweeps[k]);
        for (const auto& f : t.faults) ADD_FAILURE() << f;
        EXPECT_TRUE(t.ended) << "no run ended by itself:\n" << sweeps[k];
        // At once: the working copy and the database, one write each; in pieces the working
        // copy is written again each time the program waits for the next record.
        EXPECT_GE(t.injected, HALF[k].in_pieces ? 4 : 2) << sweeps[k];
        EXPECT_GT(t.kept, 0) << "no fault left anything to keep:\n" << sweeps[k];
        cases += t.injected;
        kept += t.kept;
    }
    std::cout << "[ figures  ] " << cases << " writes of an in-place addition failed or killed, "
              << kept << " of them left a change that the next session kept\n";
}

// ---- an edit and the end of a session ------------------------------------------------------
const std::string FIVE = raw::database(5);
const std::string EDITED = [] {
    std::string s = FIVE;
    s.replace(2 + raw::RECLEN, raw::RECLEN, raw::record(2, "E002", 2000, "R002"));
    s.replace(2 + 3 * raw::RECLEN, raw::RECLEN, raw::record(4, "E004", 4000, "R004"));
    return s;
}();
const std::string THREE = raw::database(3), FOUR = raw::database(4);

// Two records added to three, and record 2 of three deleted.
const std::string ADDED = NEW;
const std::string DELETED =
    raw::count_word(2) + raw::standard_record(0, 1) + raw::standard_record(2, 2);

enum class scene { EDIT, SPENT_COPY, UNFINISHED_COPY, ADD, DELETE };

struct scene_row {
    scene what;
    const char* trap;
};

// clang-format off
const scene_row SCENES[] = {
    {scene::EDIT,            "records 2 and 4 of 5 written in place: a record half old, half new"},
    {scene::SPENT_COPY,      "the end empties a working copy that is the database: nothing to keep"},
    {scene::UNFINISHED_COPY, "the end meets a change left in the working copy: emptied unkept"},
    {scene::ADD,             "two records added to three: typed records lost, or said twice"},
    {scene::DELETE,          "record 2 of three deleted: the database half old, or said twice"},
};
// clang-format on

const scene_row& row_of(scene s) {
    return *std::find_if(std::begin(SCENES), std::end(SCENES),
                         [&](const scene_row& r) { return r.what == s; });
}

const char* const CALLS[] = {"pwrite64", "fsync",  "rename",   "renameat2", "openat",   "close",
                             "fchown",   "fchmod", "readlink", "statx",     "ftruncate"};
const char* const ERRORS[] = {"ENOSPC", "EIO"};

// The call a fault met, as the trace shows it, and whether a change depends on it: every write,
// sync and rename does, giving the new copy its owner and mode, and the close of a file written
// since it was opened (where a late write error shows); an open or a close may fail harmlessly
// (of a file only read, say), as may a look at a link.
struct met {
    std::string line;  // "" when nothing was injected
    bool durable = false;
};

met met_in(const fs::path& trace) {
    std::set<std::string> written;  // descriptors written since they were opened
    for (const std::string& l : trace_lines(trace)) {
        std::size_t call = l.find(' ') + 1, open = l.find('(', call);
        if (open == std::string::npos) continue;  // "+++ exited", "--- SIG..."
        const std::string name = l.substr(call, open - call);
        const std::string fd = l.substr(open + 1, l.find('<', open) - open - 1);
        if (l.find("(INJECTED)") != std::string::npos) {
            bool durable = name == "pwrite64" || name == "fsync" || name.rfind("rename", 0) == 0 ||
                           name == "fchown" || name == "fchmod" ||
                           (name == "close" && written.count(fd) > 0);
            return {l, durable};
        }
        if (name == "pwrite64") written.insert(fd);
        if (name == "close") written.erase(fd);
    }
    return {};
}

bool ends_with(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// An addition or a deletion: the database old or new; where it is old, the working copy holds
// the whole new content or, where its own write failed, nothing; one word, one line, which say
// where the records are.
std::string judge_change(scene s, const sandbox& box, const result& r, const met& m) {
    const std::string neu = s == scene::ADD ? ADDED : DELETED;
    const std::string undone = (s == scene::ADD ? NOT_ADDED : NOT_DELETED) + "\n";
    const std::string db = box.read("db"), wc = box.read("test1.txt");
    // The loader's own calls: the program never ran.
    if (m.line.find(".so") != std::string::npos && r.status == 127)
        return db == THREE && !box.exists("test1.txt") ? "" : "a program that never ran";
    if (!kept(box).empty()) return "kept a working copy with nothing unfinished";
    if (db != THREE && db != neu) return "the database is neither old nor new: " + hex(db, 0, 2);
    std::size_t words = 0;
    for (std::size_t at = 0; (at = r.out.find(FACK, at)) != std::string::npos; at += FACK.size())
        ++words;
    // The sanitizers' runtime says, in lines of its own, what it met before the program began.
    std::string err;
    std::istringstream lines(r.err);
    for (std::string l; std::getline(lines, l);)
        if (l.rfind("==", 0) != 0) err += l + "\n";
    if (r.status == 0) {
        if (words != 0 || !err.empty()) return "status 0 with a failure said";
        if (db != neu || wc != "") return "status 0 without the change done and the copy emptied";
        return "";
    }
    if (words != 1) return std::to_string(words) + " failure words";
    if (err.rfind(SAYS, 0) != 0 || err.find('\n') != err.size() - 1) return "not one stderr line";
    const bool wc_write = m.line.find(" pwrite64(") != std::string::npos &&
                          m.line.find("/test1.txt>") != std::string::npos;
    if (wc_write) {
        const std::string word = s == scene::ADD ? FACK2 : FACK;
        if (!ends_with(err, undone) || !ends_with(r.out, word) || wc != "" || db != THREE)
            return "the working copy's failure did not leave it empty and say so";
        return "";
    }
    if (ends_with(err, undone) && (db != THREE || wc != "")) return "said undone, but it is not";
    const bool in_copy = ends_with(err, IN_TEST1 + "\n");
    if (db == THREE && wc != "" && (wc != neu || !in_copy))
        return "the database is old and the working copy not the new content, or not said";
    if (in_copy && wc != neu) return "said the new content is in test1.txt, but it is not";
    // After the rename a failed sync or close leaves it so; the end's emptying is not the change.
    if (db == neu && m.durable && !ends_with(err, holds_new("db") + "\n"))
        return "the database is new and that is not said";
    return "";
}

// What one run under a fault left, judged: "" when all holds.
std::string judge(scene s, const sandbox& box, const result& r, const met& m) {
    const std::string db = box.read("db"), wc = box.read("test1.txt");
    const auto k = kept(box);
    if (r.status < 0) return "died of signal " + std::to_string(r.signal);
    if (r.status != 0 && r.err.empty()) return "failed without a word";
    if (!temps(box).empty()) return "left " + temps(box);
    switch (s) {
        case scene::EDIT:
            if (db.size() != FIVE.size() || db.substr(0, 2) != FIVE.substr(0, 2))
                return "the database's shape changed: " + hex(db, 0, 2);
            for (int i = 0; i < 5; ++i) {
                std::string now = raw::record_at(db, i);
                if (now != raw::record_at(FIVE, i) && now != raw::record_at(EDITED, i))
                    return "record " + std::to_string(i + 1) + " is neither old nor new";
            }
            if (wc != "" || !k.empty()) return "a working copy appeared";
            if (r.status == 0 && db != EDITED) return "status 0 without both edits";
            return "";
        case scene::SPENT_COPY:
            if (db != THREE) return "the database changed";
            if (wc != THREE && wc != "") return "the working copy is " + hex(wc);
            for (const auto& [name, bytes] : k)
                if (bytes != THREE) return name + " is not the working copy it kept";
            if (r.status == 0 && wc != "") return "status 0 with the working copy not emptied";
            return "";
        case scene::UNFINISHED_COPY: {
            if (db != THREE) return "the database changed";
            bool whole = wc == FOUR;
            for (const auto& [name, bytes] : k) {
                if (bytes != FOUR) return name + " holds part of the change: " + hex(bytes);
                whole = true;
            }
            if (!whole) return "the unfinished change is lost";
            if (wc != FOUR && wc != "") return "the working copy is " + hex(wc);
            if (r.status == 0) {
                if (wc != "" || k.size() != 1) return "status 0 with the copy not kept and emptied";
                if (r.err.find(kept_unfinished(k[0].first)) == std::string::npos)
                    return "the keeping was not told: " + r.err;
            }
            return "";
        }
        case scene::ADD:
        case scene::DELETE:
            return judge_change(s, box, r, m);
    }
    return "";
}

// The scene's files written into box; its input.
std::string set_scene(scene s, sandbox& box) {
    if (s == scene::EDIT) {
        box.write("db", FIVE);
        return open_db("db") + item(2) + "2\n2\n4\n" + answers("E002", 2000, "R002") +
               answers("E004", 4000, "R004") + ESC;
    }
    box.write("db", THREE);
    if (s == scene::ADD || s == scene::DELETE)
        return open_db("db") +
               (s == scene::ADD
                    ? item(1) + "2\n" + answers("N004", 400, "Q004") + answers("N005", 500, "Q005")
                    : item(4) + "1\n2\n") +
               ESC;
    box.write("test1.txt", s == scene::SPENT_COPY ? THREE : FOUR);
    return open_db("db") + ESC;
}

std::string one_fault(scene s, const std::string& sys, const std::string& err, long n) {
    sandbox box;
    std::string input = set_scene(s, box);
    result r = run(box, input, {}, {}, injecting(box.at("trace"), sys, "error=" + err, n));
    const met m = met_in(box.at("trace"));
    const bool injected = !m.line.empty();
    fs::remove(box.at("trace"));
    std::string wrong = judge(s, box, r, m);
    if (wrong.empty() && !injected && r.status != 0)
        wrong = "ended by itself with status " + std::to_string(r.status);
    // A call a change depends on that failed leaves the change not done, or not known to be
    // done, whatever the files hold now: the status is 0 exactly when none failed.
    if (wrong.empty() && m.durable && r.status == 0) wrong = "the failed call went unreported";
    if (!wrong.empty() && injected) wrong += " [" + m.line + "]";
    const std::string mark = injected ? "i" : "e";
    if (!wrong.empty())
        return "!" + mark + " " + wrong + " (status " + std::to_string(r.status) + ": " + r.err +
               ")";
    return mark;
}

// Every call kind with every error, N = 1, 2 ... in each sweep; returns how many calls failed.
int sweep_scene(scene which) {
    const scene_row& row = row_of(which);
    struct job {
        const char* sys;
        const char* err;
    };
    std::vector<job> jobs;
    for (const char* sys : CALLS)
        for (const char* err : ERRORS) jobs.push_back({sys, err});
    auto sweeps = in_workers(jobs.size(), [&](std::size_t k) {
        return sweep([&](long n) { return one_fault(row.what, jobs[k].sys, jobs[k].err, n); });
    });
    int cases = 0;
    std::ostringstream per;
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        SCOPED_TRACE(std::string(jobs[k].sys) + " " + jobs[k].err + ": " + row.trap);
        tally t = read_sweep(sweeps[k]);
        for (const auto& f : t.faults) ADD_FAILURE() << f;
        EXPECT_TRUE(t.ended) << "no run ended by itself:\n" << sweeps[k];
        cases += t.injected;
        per << " " << jobs[k].sys << "/" << jobs[k].err << "=" << t.injected;
        // Every scene opens and closes files, and all but the spent copy's write and sync; an
        // addition and a deletion also rename the new copy, given its owner and mode: a sweep
        // that injected nothing there has swept nothing.
        const std::string sys = jobs[k].sys;
        const bool writes = row.what != scene::SPENT_COPY;
        const bool renames = row.what == scene::ADD || row.what == scene::DELETE;
        if (sys == "openat" || sys == "close" ||
            (writes && (sys == "pwrite64" || sys == "fsync")) || (renames && sys != "renameat2")) {
            EXPECT_GT(t.injected, 0) << "nothing was swept";
        }
    }
    std::cout << "[ figures  ] " << cases << " failed calls:" << per.str() << "\n";
    return cases;
}

TEST(Faults, AnEditFailingAtEachCallLeavesEachRecordOldOrNew) {
    ASSERT_TRUE(strace_available());
    sweep_scene(scene::EDIT);
}

TEST(Faults, AnAdditionFailingAtEachCallLosesNoRecordAndSaysItOnce) {
    ASSERT_TRUE(strace_available());
    sweep_scene(scene::ADD);
}

TEST(Faults, ADeletionFailingAtEachCallLosesNoRecordAndSaysItOnce) {
    ASSERT_TRUE(strace_available());
    sweep_scene(scene::DELETE);
}

TEST(Faults, TheEndOfASessionFailingAtEachCallLeavesTheDatabaseAndNoTemporaryFile) {
    ASSERT_TRUE(strace_available());
    sweep_scene(scene::SPENT_COPY);
}

TEST(Faults, TheEndOfASessionFailingAtEachCallNeverLosesAnUnfinishedChange) {
    ASSERT_TRUE(strace_available());
    sweep_scene(scene::UNFINISHED_COPY);
}

// ---- a system without statx ----------------------------------------------------------------
// Where statx is refused (an old kernel; a sandbox's filter, which says EPERM), each look at a
// file is the plain one: every scene ends as it does here, word for word and byte for byte.
TEST(Faults, WhereStatxIsRefusedEverySceneEndsAsWhereItIsNot) {
    ASSERT_TRUE(strace_available());
    for (scene s : {scene::EDIT, scene::ADD, scene::DELETE, scene::SPENT_COPY})
        for (const std::string err : {"ENOSYS", "EPERM"}) {
            SCOPED_TRACE(err + ": " + row_of(s).trap);
            sandbox here, there;
            result a = run(here, set_scene(s, here));
            const fs::path trace = there.at("trace");
            result b = run(there, set_scene(s, there), {}, {},
                           {"strace", "-f", "-o", trace.string(), "-e", "trace=statx,newfstatat",
                            "--inject=statx:error=" + err});
            std::size_t refused = 0, plain = 0;
            for (const std::string& l : trace_lines(trace)) {
                refused += l.find("statx(") != std::string::npos &&
                           l.find("(INJECTED)") != std::string::npos;
                plain += l.find("newfstatat(") != std::string::npos;
            }
            fs::remove(trace);
            EXPECT_GT(refused, 0u) << "statx was never asked";
            EXPECT_GT(plain, 0u) << "no plain look took its place";
            EXPECT_EQ(b.status, a.status) << b.err;
            EXPECT_EQ(b.out, a.out);
            EXPECT_EQ(b.err, a.err);
            EXPECT_EQ(there.read("db"), here.read("db"));
            EXPECT_EQ(there.read("test1.txt"), here.read("test1.txt"));
        }
}

// ---- an unfinished change found ------------------------------------------------------------
// A change a failure or a stop left in the working copy is kept, and said, as soon as a session
// has opened its database: before it shows a catalogue that may be partial, whatever it does next.
struct found_row {
    std::string input;  // after the database is opened; "" ends the input at "ok"
    bool held;          // another instance holds the working copy: its change is its own
    const char* trap;
};

const found_row FOUND[] = {
    {"", false, "the input ends at \"ok\": no operation ever empties test1.txt"},
    {KEY + item(5) + KEY + KEY + KEY + ESC, false, "listed, then left: kept once, then emptied"},
    {"", true, "another instance is mid-change: nothing of it is unfinished"},
};

TEST(Faults, AnUnfinishedChangeIsSaidAsSoonAsTheDatabaseIsOpened) {
    for (const auto& row : FOUND) {
        SCOPED_TRACE(row.trap);
        sandbox box;
        box.write("db", THREE);
        box.write("test1.txt", FOUR);
        int fd = ::open(box.at("test1.txt").c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        if (row.held) {
            ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        }
        const bool ends = row.input.empty();
        result r = run(box, KEY + "2 db\n" + row.input);
        ::close(fd);
        auto k = kept(box);
        EXPECT_EQ(box.read("db"), THREE);
        const std::string end = ends ? END_OF_INPUT : "";
        if (row.held) {
            EXPECT_TRUE(k.empty());
            EXPECT_EQ(r.err, end);
            EXPECT_EQ(box.read("test1.txt"), FOUR);
            continue;
        }
        ASSERT_EQ(k.size(), 1u);
        EXPECT_EQ(k[0].second, FOUR);
        EXPECT_EQ(r.err, kept_unfinished(k[0].first) + end);
        EXPECT_EQ(box.read("test1.txt"), ends ? FOUR : "");
    }
}

}  // namespace
