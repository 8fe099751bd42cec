#pragma once

#include <cstdint>
#include <string>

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

} // namespace update
