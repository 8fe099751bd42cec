/*
 * Fetches the news document from the distribution server and returns its articles as a compact
 * JSON array. Only a failure to create the HTTP client is returned as an error; a failed request,
 * a status outside 200–299 or an unreadable document each give the empty array "[]".
 */
#include "distribution/news.hpp"

#include "distribution/records.hpp"
#include "platform/http_client.hpp"

namespace distribution {

support::Result<std::string> fetch_article_list(const support::Settings &settings,
                                                std::chrono::milliseconds timeout) {
    auto client = platform::HttpClient::create(timeout);
    if (!client)
        return support::fail("Failed to create HTTP client: {}", client.error());

    // The news must never bother the player: past this point every failure is an empty list.
    constexpr const char *no_news = "[]";
    auto response =
        client->get(settings.distribution_base_url + "articles.bf", news_document_limit);
    // Any 2xx status counts as success; a redirect or error status gives no news instead of an
    // error.
    if (!response || response->status < 200 || response->status > 299)
        return std::string(no_news);
    auto document = read_articles_file(response->body);
    if (!document)
        return std::string(no_news);
    return write_article_list(document->articles);
}

support::Result<std::string> fetch_articles(const nlohmann::json &,
                                            support::CommandContext &context) {
    return fetch_article_list(context.settings, std::chrono::seconds(10));
}

} // namespace distribution
