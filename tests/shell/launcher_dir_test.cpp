/*
 * Copies the probe program into chosen folders and checks that get_install_dir answers the folder
 * holding the executable, whatever the working directory. It also checks that a folder name with
 * non-ASCII UTF-8 characters comes back byte for byte.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/path_text.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::copy_program;
using testing_support::run_program;

std::string text(const std::filesystem::path &path) {
    return platform::path_to_utf8(path).value();
}

TEST(LauncherDir, IsTheExecutablesFolderWhateverTheWorkingDirectory) {
    testing_support::TempDir temp;
    const auto folder = temp / "Games" / "Client";
    const auto probe = copy_program(LAUNCHER_DIR_PROBE, folder);
    std::filesystem::create_directories(temp / "elsewhere");

    // Runs from an empty path as working directory, from an unrelated folder, and from the
    // executable's own folder; all three must give the same answer.
    for (const auto &cwd : {std::filesystem::path(), temp / "elsewhere", folder}) {
        SCOPED_TRACE(text(cwd));
        const auto run = run_program({text(probe)}, cwd);
        EXPECT_EQ(run.status, 0);
        // The probe prints no newline, so the expected text has none.
        EXPECT_EQ(run.out, "ok " + text(folder));
    }
}

TEST(LauncherDir, NonAsciiFolderIsAnsweredUnchanged) {
    testing_support::TempDir temp;
    const std::string name = "Spiele \xc3\x9c"
                             "bung \xe6\xb8\xb8\xe6\x88\x8f";
    const auto unicode = temp / platform::path_from_utf8(name);
    const auto run = run_program({text(copy_program(LAUNCHER_DIR_PROBE, unicode))});
    EXPECT_EQ(run.out, "ok " + text(unicode));
    // The test checks the raw UTF-8 bytes of the name as well, not only text built the same way by
    // path_to_utf8.
    EXPECT_TRUE(run.out.ends_with(name)) << run.out;
}

} // namespace
