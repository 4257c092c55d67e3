// `cmake --install` puts the program and its manual page where a user looks for them.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run.h"

namespace {

namespace fs = std::filesystem;

TEST(Install, TheProgramAndItsManualPage) {
    ASSERT_TRUE(e2e::on_path("cmake"));
    e2e::sandbox box;
    const fs::path build = fs::path(EQUIPDB_BIN).parent_path();
    auto r = e2e::run(box, "", {}, {},
                      {"sh", "-c", "cmake --install \"$1\" --prefix \"$2\" >/dev/null", "sh",
                       build.string(), box.dir.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(box.at("bin/equipdb")));
    EXPECT_TRUE(fs::is_regular_file(box.at("share/man/man1/equipdb.1")));
    if (e2e::on_path("man")) {
        // The page renders, without a warning, and names every command.
        auto page = e2e::run(box, "", {"MANWIDTH=80"}, {},
                             {"sh", "-c", "man --warnings -l share/man/man1/equipdb.1", "sh"});
        EXPECT_EQ(page.err, "");
        for (const char* s : {"export DB", "check DB", "import DB FILE", "EXIT STATUS"})
            EXPECT_NE(page.out.find(s), std::string::npos) << s;
    }
}

}  // namespace
