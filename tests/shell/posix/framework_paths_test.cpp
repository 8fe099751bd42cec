/*
 * Checks each path operation and the base-folder lookup through the shell harness, using POSIX
 * path rules. Each entry names a command, its JSON arguments and the expected answer, and the
 * error entry expects that call to fail with the given message. The first test also shows that the
 * path operations never reach the recording framework. The second test points the XDG variables at
 * fixed folders, so every answer is a known absolute path under the application identifier.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell/framework_calls_harness.hpp"
#include "support/host.hpp"

// The path operations as this system reads paths, and the user's base folders it names.
namespace {

using nlohmann::json;
using testing_support::error;
using testing_support::expect_answers;
using testing_support::ShellHarness;

// Worked case for normalize: in a/./b/../c/ the "." is dropped, "b/.." cancels out and the
// trailing slash goes, which leaves a/c. For join, /games/quarn/../Data collapses to /games/Data.
// For resolve, the absolute /etc discards everything before it.
TEST(FrameworkCalls, PathsFollowThePosixRules) {
    ShellHarness harness;
    expect_answers(harness,
                   {
                       {"path.normalize", {{"path", "a/./b/../c/"}}, "a/c"},
                       {"path.join", {{"paths", {"/games", "quarn", "../Data"}}}, "/games/Data"},
                       {"path.resolve", {{"paths", {"/games", "quarn", "/etc"}}}, "/etc"},
                       {"path.dirname", {{"path", "/games/quarn/Wow.exe"}}, "/games/quarn"},
                       {"path.basename", {{"path", "/games/quarn/Wow.exe"}}, "Wow.exe"},
                       {"path.basename", {{"path", "/a/Wow.exe"}, {"ext", ".exe"}}, "Wow"},
                       {"path.extname", {{"path", "/games/quarn/Wow.exe"}}, ".exe"},
                       {"path.is_absolute", {{"path", "/games"}}, true},
                       {"path.is_absolute", {{"path", "games"}}, false},
                   });
    // Path operations are pure string work, so none of the framework's recorded window or event
    // calls may appear.
    EXPECT_TRUE(harness.framework.calls.empty());
}

// appData and appLocalData both land under the data home here, and appLog adds a logs folder
// beneath it.
TEST(FrameworkCalls, BaseFoldersAreTheUsersFoldersNamedByTheIdentifier) {
    testing_support::Environment environment;
    // These are set before the harness and the calls exist, so each resolution sees the fixed
    // folders and not the user's real ones.
    environment.set("XDG_CONFIG_HOME", "/xdg/config");
    environment.set("XDG_DATA_HOME", "/xdg/data");
    environment.set("XDG_CACHE_HOME", "/xdg/cache");
    ShellHarness harness;
    const auto folder = [](const char *name) { return json{{"directory", name}}; };
    expect_answers(
        harness,
        {
            {"path.resolve_directory", folder("appConfig"), "/xdg/config/com.vantel.launcher"},
            {"path.resolve_directory", folder("appData"), "/xdg/data/com.vantel.launcher"},
            {"path.resolve_directory", folder("appLocalData"), "/xdg/data/com.vantel.launcher"},
            {"path.resolve_directory", folder("appCache"), "/xdg/cache/com.vantel.launcher"},
            {"path.resolve_directory", folder("appLog"), "/xdg/data/com.vantel.launcher/logs"},
            {"path.resolve_directory",
             {{"directory", "appData"}, {"path", "notes/../settings.json"}},
             "/xdg/data/com.vantel.launcher/settings.json"},
            error("path.resolve_directory", folder("home"),
                  "invalid args `directory` for command `path.resolve_directory`: expected one of "
                  "appConfig, appData, appLocalData, appCache, appLog"),
        });
}

} // namespace
