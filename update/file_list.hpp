#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "distribution/records.hpp"
#include "platform/http_client.hpp"
#include "support/result.hpp"
#include "support/settings.hpp"

namespace update {

// A list of 1,000,000 entries is about 135 MB: 256 MiB leaves room for nearly twice that, and
// bounds what a broken or hostile server can make a check hold.
inline constexpr std::uint64_t file_list_limit = 256 * 1024 * 1024;

// Requests, decrypts and reads the server's file list.
support::Result<distribution::ListDistributionResult>
fetch_file_list(platform::HttpClient &client, const support::Settings &settings);

// Backslashes become "/", every leading "/" goes; nothing else changes.
std::string normalize_listed_path(std::string_view path);
void normalize_listed_path_in_place(std::string &path);

// True when a listed path must never be joined to the launcher directory: a drive, device or
// network prefix, a root, or a ".." component (either separator counts).
bool is_listed_path_refused(std::string_view listed_path);

} // namespace update
