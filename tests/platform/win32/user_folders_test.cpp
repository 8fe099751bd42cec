#include "platform/user_folders.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/command_line.hpp"
#include "platform/path_text.hpp"

namespace {

using platform::UserFolder;

// The system names the same folders in the user's environment: the roaming ones follow the user
// between machines, the local ones stay.
TEST(UserFolders, TheUsersRoamingAndLocalApplicationData) {
    const auto roaming = platform::environment_variable("APPDATA");
    const auto local = platform::environment_variable("LOCALAPPDATA");
    ASSERT_TRUE(roaming && local) << "the session names no application data folders";
    ASSERT_NE(*roaming, *local);
    struct Case {
        UserFolder folder;
        std::string expected;
    } const cases[] = {
        {UserFolder::config, *roaming},
        {UserFolder::data, *roaming},
        {UserFolder::local_data, *local},
        {UserFolder::cache, *local},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        const auto folder = platform::user_folder(c.folder);
        ASSERT_TRUE(folder.has_value()) << folder.error();
        EXPECT_TRUE(folder->is_absolute());
        EXPECT_EQ(platform::path_to_utf8(*folder).value(), c.expected);
    }
}

} // namespace
