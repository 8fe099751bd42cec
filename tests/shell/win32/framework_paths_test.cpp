/*
 * Runs the same path checks as the POSIX suite under Windows rules, through the shell harness.
 * Answers use backslashes and drive letters, and the base folders come from the roaming and local
 * application-data variables rather than fixed values. The invalid-folder error is the same on
 * both systems.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/command_line.hpp"
#include "shell/framework_calls_harness.hpp"

// The path operations as Windows reads paths, and the user's base folders it names.
namespace {

using nlohmann::json;
using testing_support::error;
using testing_support::expect_answers;
using testing_support::ShellHarness;

// Forward slashes become backslashes: a/./b/../c/ normalizes to a\c, and C:/games//quarn/ drops
// the doubled and trailing separators. resolve restarts at the later absolute D:\etc. The dirname
// of a file at a drive root keeps the root C:\. \games has no drive, so it does not count as
// absolute.
TEST(FrameworkCalls, PathsFollowTheWindowsRules) {
    ShellHarness harness;
    expect_answers(
        harness,
        {
            {"path.normalize", {{"path", "a/./b/../c/"}}, "a\\c"},
            {"path.normalize", {{"path", "C:/games//quarn/"}}, "C:\\games\\quarn"},
            {"path.join", {{"paths", {"C:\\games", "quarn", "..\\Data"}}}, "C:\\games\\Data"},
            {"path.resolve", {{"paths", {"C:\\games", "quarn", "D:\\etc"}}}, "D:\\etc"},
            {"path.dirname", {{"path", "C:\\games\\quarn\\Wow.exe"}}, "C:\\games\\quarn"},
            {"path.dirname", {{"path", "C:\\Wow.exe"}}, "C:\\"},
            {"path.basename", {{"path", "C:\\games\\quarn\\Wow.exe"}}, "Wow.exe"},
            {"path.basename", {{"path", "C:\\a\\Wow.exe"}, {"ext", ".exe"}}, "Wow"},
            {"path.extname", {{"path", "C:\\games\\quarn\\Wow.exe"}}, ".exe"},
            {"path.is_absolute", {{"path", "C:\\games"}}, true},
            {"path.is_absolute", {{"path", "\\games"}}, false},
            {"path.is_absolute", {{"path", "games"}}, false},
        });
    EXPECT_TRUE(harness.framework.calls.empty());
}

TEST(FrameworkCalls, BaseFoldersAreTheUsersKnownFoldersNamedByTheIdentifier) {
    // The expected answers are built from the real variables. Stopping here when either is missing
    // avoids comparing against empty prefixes.
    const auto roaming = platform::environment_variable("APPDATA");
    const auto local = platform::environment_variable("LOCALAPPDATA");
    ASSERT_TRUE(roaming && local);
    ShellHarness harness;
    const auto folder = [](const char *name) { return json{{"directory", name}}; };
    // Config and data use the roaming folder, while local data, cache and logs use the local one.
    // The relative path is normalized and then joined with a backslash.
    expect_answers(
        harness,
        {
            {"path.resolve_directory", folder("appConfig"), *roaming + "\\com.vantel.launcher"},
            {"path.resolve_directory", folder("appData"), *roaming + "\\com.vantel.launcher"},
            {"path.resolve_directory", folder("appLocalData"), *local + "\\com.vantel.launcher"},
            {"path.resolve_directory", folder("appCache"), *local + "\\com.vantel.launcher"},
            {"path.resolve_directory", folder("appLog"), *local + "\\com.vantel.launcher\\logs"},
            {"path.resolve_directory",
             {{"directory", "appData"}, {"path", "notes/../settings.json"}},
             *roaming + "\\com.vantel.launcher\\settings.json"},
            error("path.resolve_directory", folder("home"),
                  "invalid args `directory` for command `path.resolve_directory`: expected one of "
                  "appConfig, appData, appLocalData, appCache, appLog"),
        });
}

} // namespace
