#include "distribution/news.hpp"

namespace distribution {

support::Result<std::string> fetch_articles(const nlohmann::json&, support::CommandContext&) {
    return support::fail("fetch_articles: not built yet");
}

} // namespace distribution
