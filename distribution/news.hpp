#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "support/command_context.hpp"
#include "support/result.hpp"
#include "support/settings.hpp"

namespace distribution {

// The news document is a few articles of Markdown text (kilobytes): 16 MiB holds thousands of long
// ones and bounds what a broken server can make the launcher hold.
inline constexpr std::uint64_t news_document_limit = 16 * 1024 * 1024;

// Command `fetch_articles`: the compact JSON array of the news document's articles.
support::Result<std::string> fetch_articles(const nlohmann::json &args,
                                            support::CommandContext &context);

// The command's body with the client's total timeout as a parameter (the command uses 10 s).
support::Result<std::string> fetch_article_list(const support::Settings &settings,
                                                std::chrono::milliseconds timeout);

} // namespace distribution
