#pragma once

#include <string>

#include "platform/http_client.hpp"
#include "support/result.hpp"
#include "support/settings.hpp"

namespace distribution {

// The server's current version, trimmed; one request with the caller's client.
support::Result<std::string> fetch_version(platform::HttpClient &client,
                                           const support::Settings &settings);

} // namespace distribution
