#include "update/listed_path.hpp"

#include <algorithm>

#include "platform/path_text.hpp"

namespace update {
namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

} // namespace

std::string normalize_listed_path(std::string_view path) {
    std::string listed(path);
    normalize_listed_path_in_place(listed);
    return listed;
}

void normalize_listed_path_in_place(std::string &path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    path.erase(0, path.find_first_not_of('/'));
}

std::string_view normalize_listed_path_in_place(std::span<char> path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    const std::string_view listed(path.data(), path.size());
    const auto start = listed.find_first_not_of('/');
    return start == std::string_view::npos ? std::string_view() : listed.substr(start);
}

// The list is shared with Windows players, so Windows path rules decide here too: either slash
// separates, and drive, device and network prefixes count as well as a root.
bool is_listed_path_refused(std::string_view path) {
    if (path.empty())
        return false;
    // A root, or a "\\server\share", "//server", "\\?\" or "\\.\" prefix.
    if (is_separator(path.front()))
        return true;
    // A drive, also without a separator after it ("C:file" is relative to that drive's folder).
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        return true;
    // No file name holds a NUL byte; the system call would cut the path there.
    if (path.find('\0') != std::string_view::npos)
        return true;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !is_separator(path[end]))
            ++end;
        if (path.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

std::string server_path(std::string_view path) {
    return normalize_listed_path(path);
}

// Backslashes become "/", which every platform's path rules take as a separator.
std::filesystem::path local_path(const std::filesystem::path &launcher_dir, std::string_view path) {
    std::string relative(path);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return launcher_dir / platform::path_from_utf8(relative);
}

} // namespace update
