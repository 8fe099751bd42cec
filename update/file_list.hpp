#pragma once

#include <cstdint>
#include <span>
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

// The same in two steps, for a check that keeps the plaintext and reads views into it: the
// request and the decryption, with the texts of fetch_file_list for their failures ...
support::Result<std::string> fetch_file_list_document(platform::HttpClient &client,
                                                      const support::Settings &settings);
// ... and the reading, which fails with fetch_file_list's "Invalid listfile: {}".
support::Result<distribution::ListedFiles> read_file_list(std::span<char> document);

} // namespace update
