#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace platform {

// A path as UTF-8 text, separators as they are. "Invalid path" when it has no UTF-8 form: on
// Windows a UTF-16 surrogate that is not part of a pair, elsewhere bytes that are not UTF-8.
support::Result<std::string> path_to_utf8(const std::filesystem::path &path);

// A path as UTF-8 text for a message: what has no UTF-8 form becomes U+FFFD on Windows, and stays
// as it is elsewhere.
std::string path_display_text(const std::filesystem::path &path);

// A path from UTF-8 text; never read through a narrow code page. A sequence that is not UTF-8
// becomes U+FFFD on Windows, and stays as it is elsewhere.
std::filesystem::path path_from_utf8(std::string_view text);

} // namespace platform
