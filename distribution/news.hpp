#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "support/command_context.hpp"
#include "support/result.hpp"

namespace distribution {

// Command `fetch_articles`: the compact JSON array of the news document's articles.
support::Result<std::string> fetch_articles(const nlohmann::json& call,
                                            support::CommandContext& context);

} // namespace distribution
