#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_program.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::copy_program;
using testing_support::run_program;

TEST(LauncherDir, IsTheExecutablesFolderWhateverTheWorkingDirectory) {
    testing_support::TempDir temp;
    const auto folder = temp / "Games" / "Client";
    const auto probe = copy_program(LAUNCHER_DIR_PROBE, folder);
    std::filesystem::create_directories(temp / "elsewhere");

    for (const auto &cwd : {std::filesystem::path("/"), temp / "elsewhere", folder}) {
        SCOPED_TRACE(cwd.string());
        const auto run = run_program({probe.string()}, cwd);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "ok " + folder.string());
    }
}

TEST(LauncherDir, IsTheFolderOfThePathItWasStartedByWithLinksLeftAsTheyAre) {
    testing_support::TempDir temp;
    const auto folder = temp / "real";
    const auto probe = copy_program(LAUNCHER_DIR_PROBE, folder);
    std::filesystem::create_directories(temp / "links");
    std::filesystem::create_symlink(probe, temp / "links" / "probe");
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
        EXPECT_EQ(run_program({c.started_as}, c.working_dir).out, "ok " + c.folder.string());
    }
}

TEST(LauncherDir, NonAsciiFolderIsAnsweredUnchangedAndNonUtf8IsInvalidPath) {
    testing_support::TempDir temp;
    const auto unicode = temp / "Spiele \xc3\x9c"
                                "bung \xe6\xb8\xb8\xe6\x88\x8f";
    EXPECT_EQ(run_program({copy_program(LAUNCHER_DIR_PROBE, unicode).string()}).out,
              "ok " + unicode.string());

    const auto broken = temp / "bad\xff\xfe";
    EXPECT_EQ(run_program({copy_program(LAUNCHER_DIR_PROBE, broken).string()}).out,
              "error Invalid path");
}

} // namespace
