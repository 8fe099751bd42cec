#include "platform/user_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Only an absolute value counts: a relative one in these variables is to be ignored.
const char *absolute_variable(const char *name) {
    const char *value = std::getenv(name);
    return value && value[0] == '/' ? value : nullptr;
}

support::Result<fs::path> home_folder() {
    if (const char *home = absolute_variable("HOME"))
        return fs::path(home);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return fs::path(found->pw_dir);
    return support::fail("the user has no home folder (HOME is not set)");
}

} // namespace

support::Result<fs::path> user_folder(UserFolder folder) {
    // The XDG base directories: the variable when it is set, else its folder under the home.
    const char *variable = "XDG_CONFIG_HOME";
    const char *below_home = ".config";
    switch (folder) {
    case UserFolder::config:
        break;
    case UserFolder::data:
    case UserFolder::local_data:
        variable = "XDG_DATA_HOME";
        below_home = ".local/share";
        break;
    case UserFolder::cache:
        variable = "XDG_CACHE_HOME";
        below_home = ".cache";
        break;
    }
    if (const char *value = absolute_variable(variable))
        return fs::path(value);
    auto home = home_folder();
    if (!home)
        return support::fail_text(std::move(home.error()));
    return *home / below_home;
}

} // namespace platform
