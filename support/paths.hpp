#pragma once

#include <string>
#include <string_view>
#include <vector>

// Path texts as the framework's path operations answer them: UTF-8 in and out, the system's own
// separators and roots, lexical only (nothing here looks at the file system).
namespace support::paths {

// "." and ".." components folded, repeated separators collapsed, a trailing separator dropped
// (a root keeps its own); an empty path is ".".
std::string normalize(std::string_view path);

// The non-empty parts one after another, each after a separator, then normalised: a part that is
// absolute is appended like any other. No part at all is ".".
std::string join(const std::vector<std::string> &parts);

// From the absolute base, each part in turn: an absolute part starts over from itself, any other
// is appended; then normalised.
std::string resolve(const std::vector<std::string> &parts, std::string_view base);

// The path without its last component (trailing separators ignored): "." when nothing is left,
// the root for a root.
std::string dirname(std::string_view path);

// The last component (trailing separators ignored), without the ending `ext` when it has that
// ending and is more than it; "" for a root.
std::string basename(std::string_view path, std::string_view ext = {});

// The last component from its last "." on; "" when it has none or only a leading one (".bashrc").
std::string extname(std::string_view path);

bool is_absolute(std::string_view path);

} // namespace support::paths
