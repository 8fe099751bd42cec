/*
 * Names the version cache file, found under the launcher directory, and declares its reader, which
 * gives none on any failure, and its writer.
 */
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace update {

inline constexpr const char *version_cache_file_name = "version-cache.txt";

std::optional<std::string> read_version_cache(const std::filesystem::path &launcher_dir);
support::Result<> write_version_cache(const std::filesystem::path &launcher_dir,
                                      std::string_view version);

} // namespace update
