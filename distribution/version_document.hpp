#pragma once

#include <cstdint>
#include <string>

#include "platform/http_client.hpp"
#include "support/result.hpp"
#include "support/settings.hpp"

namespace distribution {

// The version document holds one short text (a few dozen bytes): a mebibyte is far more than any
// real one needs and still nothing to hold in memory.
inline constexpr std::uint64_t version_document_limit = 1024 * 1024;

// The server's current version, trimmed; one request with the caller's client.
support::Result<std::string> fetch_version(platform::HttpClient &client,
                                           const support::Settings &settings);

} // namespace distribution
