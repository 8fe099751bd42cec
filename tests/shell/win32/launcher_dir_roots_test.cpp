#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "platform/path_text.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::run_program;

TEST(LauncherDir, AtADrivesRootTheRootKeepsItsSeparator) {
    // A name of its own: other test programs may run at the same time.
    std::random_device random;
    const std::filesystem::path probe =
        L"C:\\launcher-dir-probe-" + std::to_wstring(random()) + L".exe";
    std::error_code error;
    std::filesystem::copy_file(LAUNCHER_DIR_PROBE, probe, error);
    if (error)
        GTEST_SKIP() << "this account may not write to the root of drive C: " << error.message();
    const auto run = run_program({platform::path_to_utf8(probe).value()}, L"C:\\Windows");
    std::filesystem::remove(probe, error);
    EXPECT_EQ(run.out, "ok C:\\");
}

TEST(LauncherDir, AFolderNameWithALoneSurrogateIsAnInvalidPath) {
    testing_support::TempDir temp;
    const std::filesystem::path folder = temp.path() / std::wstring(L"bad\xD800name");
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder))
        GTEST_SKIP() << "the file system here cannot hold a lone surrogate in a name";
    const auto probe = folder / "launcher_dir_probe.exe";
    std::filesystem::copy_file(LAUNCHER_DIR_PROBE, probe);
    // The probe's own path has no UTF-8 form either: it is started by its name, from its folder.
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    const auto run = run_program({"launcher_dir_probe.exe"}, folder);
    std::filesystem::current_path(before);
    EXPECT_EQ(run.out, "error Invalid path");
}

} // namespace
