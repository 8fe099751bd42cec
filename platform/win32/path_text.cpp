/*
 * Converts between filesystem paths and UTF-8 text through the win32 narrow and widen helpers;
 * only path_to_utf8 reports a failed conversion, while display text is converted lossily.
 */
#include "platform/path_text.hpp"

#include "platform/win32/text.hpp"

namespace platform {

support::Result<std::string> path_to_utf8(const std::filesystem::path &path) {
    auto text = win32::narrow(path.native());
    if (!text)
        return support::fail("Invalid path");
    return std::move(*text);
}

std::string path_display_text(const std::filesystem::path &path) {
    return win32::narrow_lossy(path.native());
}

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(win32::widen(text));
}

} // namespace platform
