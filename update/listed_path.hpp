#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

// Listed paths: a file list's `path` as the checks report it, and the same path as the download
// engine takes it from the page, with the one rule that keeps both inside the launcher directory.
namespace update {

// Backslashes become "/", every leading "/" goes; nothing else changes.
std::string normalize_listed_path(std::string_view path);
void normalize_listed_path_in_place(std::string &path);
// The same on text that stays where it is: the listed path is the tail of the bytes.
std::string_view normalize_listed_path_in_place(std::span<char> path);

// True when a path must never be joined to the launcher directory: a drive, device or network
// prefix, a root (a separator at its start), or a ".." component (either separator counts). The
// checks ask it of the listed path, the download engine of the path as sent.
bool is_listed_path_refused(std::string_view path);

// The path in a file's URL: the listed path of the path as sent.
std::string server_path(std::string_view path);

// Where a path as sent lives: the launcher directory joined with it, either separator taken.
std::filesystem::path local_path(const std::filesystem::path &launcher_dir, std::string_view path);

} // namespace update
