#include "platform/path_text.hpp"

#include "support/text.hpp"

namespace platform {

support::Result<std::string> path_to_utf8(const std::filesystem::path &path) {
    if (!support::is_valid_utf8(path.native()))
        return support::fail("Invalid path");
    return path.native();
}

std::string path_display_text(const std::filesystem::path &path) {
    return path.native();
}

std::filesystem::path path_from_utf8(std::string_view text) {
    // Paths here are bytes: UTF-8 text is already the native form.
    return std::filesystem::path(std::string(text));
}

} // namespace platform
