/*
 * Finds the launcher's folder, trying the executable's parent first and falling back to the
 * resource folder, and turns it into UTF-8 text.
 */
#include "shell/launcher_dir.hpp"

#include "platform/executable_path.hpp"
#include "platform/path_text.hpp"

namespace shell {

support::Result<std::filesystem::path> resolve_launcher_dir() {
    // The executable's own error is dropped: only the fallback's error is reported.
    if (const auto executable = platform::executable_path(); executable) {
        const auto &path = *executable;
        // A root path is its own parent, so it falls through to the resource folder instead of
        // being returned.
        if (path.has_parent_path() && path.parent_path() != path) {
            return path.parent_path();
        }
    }
    // Reached when the executable's path is unknown or has no usable parent.
    auto resources = platform::resource_dir();
    if (!resources) {
        return support::fail("Failed to resolve launcher directory: {}", resources.error());
    }
    return std::move(*resources);
}

support::Result<std::string> install_dir_text(const std::filesystem::path &dir) {
    return platform::path_to_utf8(dir);
}

support::Result<std::string> get_install_dir() {
    const auto dir = resolve_launcher_dir();
    if (!dir) {
        return support::fail_text(std::move(dir.error()));
    }
    return install_dir_text(*dir);
}

} // namespace shell
