/*
 * Copies a probe program into a scratch folder, then starts it through relative paths, absolute
 * paths, a file symlink and a directory symlink. The probe must report the folder of the path it
 * was started by, with links not followed. A second test gives the probe a folder name containing
 * raw non-UTF-8 bytes and expects it to report an invalid path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::copy_program;
using testing_support::run_program;

TEST(LauncherDir, IsTheFolderOfThePathItWasStartedByWithLinksLeftAsTheyAre) {
    testing_support::TempDir temp;
    const auto folder = temp / "real";
    const auto probe = copy_program(LAUNCHER_DIR_PROBE, folder);
    std::filesystem::create_directories(temp / "links");
    std::filesystem::create_symlink(probe, temp / "links" / "probe");
    // The directory link makes the real folder reachable under a second name, so the last case can
    // check that the link name is kept.
    std::filesystem::create_directory_symlink(folder, temp / "linked-folder");

    struct Case {
        std::string started_as;
        std::filesystem::path working_dir;
        std::filesystem::path folder;
    } const cases[] = {
        {"./real/launcher_dir_probe", temp.path(), folder},
        {"launcher_dir_probe", folder, folder},
        {"../real/launcher_dir_probe", temp / "links", folder},
        {(temp / "links" / "probe").string(), "/", temp / "links"},
        {"./links/probe", temp.path(), temp / "links"},
        {(temp / "linked-folder" / "launcher_dir_probe").string(), "/", temp / "linked-folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.started_as + " in " + c.working_dir.string());
        // The probe's output carries no trailing newline, so it is compared whole.
        EXPECT_EQ(run_program({c.started_as}, c.working_dir).out, "ok " + c.folder.string());
    }
}

TEST(LauncherDir, AFolderNameThatIsNotUtf8IsAnInvalidPath) {
    testing_support::TempDir temp;
    const auto broken = temp / "bad\xff\xfe";
    EXPECT_EQ(run_program({copy_program(LAUNCHER_DIR_PROBE, broken).string()}).out,
              "error Invalid path");
}

} // namespace
