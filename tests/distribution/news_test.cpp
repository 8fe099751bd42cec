/*
 * Checks that the article fetch returns a compact JSON array in which each article keeps only the
 * five keys badge, title, link, order and description, and that every failure becomes the empty
 * array "[]" rather than an error. Each test builds a Fixture. Its DocumentServer serves, under
 * "articles.bf", whatever body answer() last set. Its settings point at that server and carry the
 * shared test key. fetch_article_list is then called with a timeout.
 */
#include "distribution/news.hpp"

#include <chrono>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/distribution/document_server.hpp"
#include "tests/support/encrypt.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::DocumentServer;

struct Fixture {
    DocumentServer server{"articles.bf"};
    support::Settings settings{server.url(), std::string(testing_support::test_key), "localhost"};
};

TEST(FetchArticles, AnswersTheArticlesInDocumentOrderWithTheirFiveKeys) {
    Fixture f;
    // Two objects carry extra keys and the third uses the positional array form. The expected
    // output keeps document order (3, 1, 2) instead of sorting by "order", and it drops "author",
    // "extra" and "site".
    f.server.answer(200, R"({"articles":[
        {"badge":"New","title":"Three","link":"l3","order":3,"description":"**d**","author":"x"},
        {"badge":"","title":"One","link":"","order":1,"description":"","extra":{"a":[1]}},
        ["b","Two","l",2,"d2"]],"site":"q"})");
    auto got = distribution::fetch_article_list(f.settings, 5s);
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(*got,
              R"([{"badge":"New","title":"Three","link":"l3","order":3,"description":"**d**"},)"
              R"({"badge":"","title":"One","link":"","order":1,"description":""},)"
              R"({"badge":"b","title":"Two","link":"l","order":2,"description":"d2"}])");

    // The command itself reads nothing from its call and uses the context's settings.
    support::CommandContext context;
    context.settings = f.settings;
    auto command = distribution::fetch_articles(nlohmann::json::object(), context);
    ASSERT_TRUE(command.has_value()) << command.error();
    EXPECT_EQ(*command, *got);
}

TEST(FetchArticles, AnswersAnEmptyListOnEveryFailure) {
    struct Case {
        const char *name;
        int status;
        std::string body;
    } cases[] = {
        {"not found", 404, R"({"articles":[]})"},
        {"server error", 500,
         R"({"articles":[{"badge":"","title":"","link":"","order":0,"description":""}]})"},
        {"empty list", 200, R"({"articles":[]})"},
        {"not JSON", 200, "<html>"},
        {"encrypted", 200,
         testing_support::encrypt_document(R"({"articles":[]})", testing_support::test_key)},
        {"one bad article", 200,
         R"({"articles":[{"badge":"","title":"a","link":"","order":0,"description":""},)"
         R"({"title":"b","link":"","order":1,"description":""}]})"},
        {"no content", 204, ""},
    };
    Fixture f;
    // A 500 with a well-formed body still gives "[]", and so does an encrypted body. One article
    // lacking "badge" empties the whole list instead of letting the good article through.
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        f.server.answer(row.status, row.body);
        auto got = distribution::fetch_article_list(f.settings, 5s);
        ASSERT_TRUE(got.has_value()) << got.error();
        EXPECT_EQ(*got, "[]");
    }

    // A head or body that stalls past the 300 ms timeout is also answered with "[]", and still as
    // a success, as is a base URL with no scheme.
    for (const auto mode : {DocumentServer::Mode::stall_head, DocumentServer::Mode::stall_body}) {
        f.server.misbehave(mode);
        auto got = distribution::fetch_article_list(f.settings, 300ms);
        ASSERT_TRUE(got.has_value()) << got.error();
        EXPECT_EQ(*got, "[]");
    }

    f.settings.distribution_base_url = "no scheme at all/";
    auto bad_url = distribution::fetch_article_list(f.settings, 5s);
    ASSERT_TRUE(bad_url.has_value());
    EXPECT_EQ(*bad_url, "[]");
}

} // namespace
