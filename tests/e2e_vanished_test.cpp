// A database removed after start-up, on a terminal: each operation runs its dialogue as far as
// it goes before opening the file, then ends with its failure word and leaves the rest alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/records.h"
#include "support/run.h"
#include "support/texts.h"

namespace {

using namespace e2e;

std::size_t occurrences(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

struct vanished {
    const char* what;
    std::string choose;   // the menu keys
    std::string asks;     // waited for once chosen ("" for none)
    bool late;            // removed once `asks` shows; otherwise before the menu
    std::string answers;  // typed after that
    // Texts of the dialogue (UTF-8) and how often each shows before the failure word, and
    // never after it.
    std::vector<std::pair<std::string, std::size_t>> seen;
    std::string word;
    std::optional<std::string> test1_before, test1_after;  // none: no such file
};

TEST(VanishedTerminal, EachOperationFailsWhereItOpensTheFile) {
    const std::string zeros = [] {
        std::string s = "0";
        for (int k = 1; k < 20; ++k) s += " 0";  // every criterion off
        return s + "\r";
    }();
    const std::string edit_count = on_screen(EDIT_COUNT), edit_number = on_screen(EDIT_NUMBER),
                      delete_count = on_screen(DELETE_COUNT),
                      delete_number = on_screen(DELETE_NUMBER), typ = on_screen(TYP_PROMPT);
    // clang-format off
    const vanished rows[] = {
        // Adding opens the working copy "w+" and then the database, before any question.
        {"add", item(1), "", false, "",
         {{on_screen(ADD_COUNT), 0}, {typ, 0}}, FACK3, "keep", ""},
        // Editing asks the count and every number, then opens.
        {"edit, count 0", item(2), edit_count, true, "0\r",
         {{edit_count, 1}, {edit_number, 0}}, FACK, std::nullopt, std::nullopt},
        {"edit, one number", item(2), edit_count, true, "1\r2\r",
         {{edit_count, 1}, {edit_number, 1}}, FACK, std::nullopt, std::nullopt},
        // Selection asks every criterion, then opens.
        {"search", item(3), typ, false, zeros,
         {{on_screen(POST_PROMPT), 1}}, FACK, std::nullopt, std::nullopt},
        // Deleting asks the count and both numbers, then opens.
        {"delete", item(4), delete_count, false, "2\r1\r3\r",
         {{delete_count, 1}, {delete_number, 2}}, FACK, "keep", "keep"},
        // Listing opens at once.
        {"dir", item(5), "", false, "",
         {{on_screen(RECORD_LINE), 0}}, FACK, std::nullopt, std::nullopt},
    };
    // clang-format on
    for (const auto& v : rows) {
        SCOPED_TRACE(v.what);
        sandbox box;
        box.write("db", raw::database(4));
        if (v.test1_before) box.write("test1.txt", *v.test1_before);
        terminal t(box, 24, 80);
        ASSERT_TRUE(to_ok(t, "2 db"));
        if (!v.late) std::filesystem::remove(box.at("db"));
        t.type(KEY);
        ASSERT_TRUE(t.wait_for(MENU_LAST));
        const std::size_t mark = t.screen().size();
        t.type(v.choose);
        if (!v.asks.empty()) {
            ASSERT_TRUE(t.wait_for(v.asks, PATIENCE_MS, mark));
        }
        if (v.late) std::filesystem::remove(box.at("db"));
        t.type(v.answers);
        ASSERT_TRUE(t.wait_for(v.word, PATIENCE_MS, mark));
        EXPECT_EQ(t.wait(), 1);

        const std::string shown = t.screen().substr(mark);
        const std::size_t fail = shown.find(v.word);
        ASSERT_NE(fail, std::string::npos);
        const std::string after = shown.substr(fail + v.word.size());
        EXPECT_FALSE(!after.empty() && after[0] >= '0' && after[0] <= '9')
            << "another failure word: " << v.word << after[0];
        for (const auto& [text, times] : v.seen) {
            EXPECT_EQ(occurrences(shown.substr(0, fail), text), times) << text;
            EXPECT_EQ(occurrences(after, text), 0u) << text;
        }
        const std::string said = cannot("open", "db", "No such file or directory");
        EXPECT_NE(after.find(said.substr(0, said.size() - 1)), std::string::npos);
        EXPECT_FALSE(box.exists("db"));
        EXPECT_EQ(box.exists("test1.txt"), v.test1_after.has_value());
        if (v.test1_after) {
            EXPECT_EQ(box.read("test1.txt"), *v.test1_after);
        }
    }
}

}  // namespace
