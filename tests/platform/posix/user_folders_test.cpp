/*
 * Checks how the POSIX user folders come from the environment. An absolute XDG variable is taken
 * as it is, and an unset, empty or relative one falls back to a fixed folder under HOME. Each case
 * makes its own Environment, sets HOME and the case's variable, and compares the folder's text.
 * The second test clears HOME and XDG_CACHE_HOME and accepts either an error naming the missing
 * HOME or an absolute folder named .cache.
 */
#include "platform/user_folders.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/host.hpp"

namespace {

using platform::UserFolder;
using testing_support::Environment;

TEST(UserFolders, TheVariableWhenAbsoluteElseTheFolderUnderTheHome) {
    struct Case {
        UserFolder folder;
        const char *variable;
        const char *value;
        const char *expected;
    } const cases[] = {
        {UserFolder::config, "XDG_CONFIG_HOME", "/xdg/config", "/xdg/config"},
        {UserFolder::config, "XDG_CONFIG_HOME", nullptr, "/home/player/.config"},
        {UserFolder::config, "XDG_CONFIG_HOME", "", "/home/player/.config"},
        {UserFolder::config, "XDG_CONFIG_HOME", "relative/config", "/home/player/.config"},
        {UserFolder::data, "XDG_DATA_HOME", "/xdg/data", "/xdg/data"},
        {UserFolder::data, "XDG_DATA_HOME", nullptr, "/home/player/.local/share"},
        {UserFolder::local_data, "XDG_DATA_HOME", "/xdg/data", "/xdg/data"},
        {UserFolder::local_data, "XDG_DATA_HOME", nullptr, "/home/player/.local/share"},
        {UserFolder::cache, "XDG_CACHE_HOME", "/xdg/cache", "/xdg/cache"},
        {UserFolder::cache, "XDG_CACHE_HOME", nullptr, "/home/player/.cache"},
    };
    // For example, data with XDG_DATA_HOME unset gives /home/player/.local/share; local_data reads
    // the same variable and answers the same folders.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + (c.value ? c.value : "(unset)"));
        Environment environment;
        environment.set("HOME", "/home/player");
        // A null value in the table means the variable is unset, passed as std::nullopt.
        environment.set(c.variable, c.value ? std::optional<std::string>(c.value) : std::nullopt);
        const auto folder = platform::user_folder(c.folder);
        ASSERT_TRUE(folder.has_value()) << folder.error();
        EXPECT_EQ(folder->string(), c.expected);
    }
}

TEST(UserFolders, WithoutHomeTheAccountsOwnFolder) {
    Environment environment;
    environment.set("HOME", std::nullopt);
    environment.set("XDG_CACHE_HOME", std::nullopt);
    const auto folder = platform::user_folder(UserFolder::cache);
    if (!folder) { // an account without a home of its own
        EXPECT_EQ(folder.error(), "the user has no home folder (HOME is not set)");
        return;
    }
    // Otherwise the system still gave a folder, which must be absolute and end in .cache.
    EXPECT_TRUE(folder->is_absolute());
    EXPECT_EQ(folder->filename(), ".cache");
}

} // namespace
