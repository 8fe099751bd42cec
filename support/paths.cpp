/*
 * Lexical path operations on UTF-8 texts built on std::filesystem::path: each text becomes a path,
 * is reshaped without touching the disk and is turned back into text. `normalized` is the shared
 * last step, combining lexically_normal with trailing-separator trimming and answering "." for an
 * empty result.
 */
#include "support/paths.hpp"

#include <filesystem>

namespace support::paths {
namespace {

namespace fs = std::filesystem;

fs::path from_text(std::string_view text) {
    // Going through std::u8string makes the path take the bytes as UTF-8 whatever the locale;
    // `to_text` reverses it.
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string to_text(const fs::path &path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// "a/b/" and "a/b//" are "a/b"; a root stays a root, written with one separator ("///" is "/").
fs::path without_trailing_separators(fs::path path) {
    // A trailing separator leaves an empty filename, so parent_path strips until a filename
    // appears; the relative-path test stops at a root.
    while (!path.has_filename() && path.has_relative_path())
        path = path.parent_path();
    // A bare root is rebuilt from its name and directory, so "///" comes out as "/".
    if (!path.has_relative_path() && path.has_root_directory())
        path = path.root_name() / path.root_directory();
    return path;
}

std::string normalized(const fs::path &path) {
    const fs::path folded = without_trailing_separators(path.lexically_normal());
    return folded.empty() ? "." : to_text(folded);
}

} // namespace

std::string normalize(std::string_view path) {
    return normalized(from_text(path));
}

std::string join(const std::vector<std::string> &parts) {
    std::string joined;
    for (const std::string &part : parts) {
        if (part.empty())
            continue;
        if (!joined.empty())
            joined += '/';
        joined += part;
    }
    return normalize(joined);
}

std::string resolve(const std::vector<std::string> &parts, std::string_view base) {
    fs::path resolved = from_text(base);
    for (const std::string &part : parts) {
        if (!part.empty())
            resolved /= from_text(part);
    }
    return normalized(resolved);
}

std::string dirname(std::string_view path) {
    const fs::path trimmed = without_trailing_separators(from_text(path));
    if (!trimmed.has_relative_path())
        return trimmed.empty() ? "." : to_text(trimmed);
    // For "/a/b/" this gives "/a"; for "a" the parent is empty, so ".".
    const fs::path parent = without_trailing_separators(trimmed.parent_path());
    return parent.empty() ? "." : to_text(parent);
}

std::string basename(std::string_view path, std::string_view ext) {
    const fs::path trimmed = without_trailing_separators(from_text(path));
    if (!trimmed.has_relative_path())
        return "";
    std::string name = to_text(trimmed.filename());
    // The length test keeps a name equal to `ext`: basename("x.js", "x.js") is "x.js".
    if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext))
        name.resize(name.size() - ext.size());
    return name;
}

std::string extname(std::string_view path) {
    const std::string name = basename(path);
    const auto dot = name.rfind('.');
    // dot 0 rules out ".bashrc"; ".." needs its own test because its last dot is at 1. "a.tar.gz"
    // gives ".gz".
    if (dot == std::string::npos || dot == 0 || name == "..")
        return "";
    return name.substr(dot);
}

bool is_absolute(std::string_view path) {
    return from_text(path).is_absolute();
}

} // namespace support::paths
