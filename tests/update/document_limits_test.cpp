#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "distribution/news.hpp"
#include "distribution/version_document.hpp"
#include "tests/distribution/document_server.hpp"
#include "tests/support/encrypt.hpp"
#include "tests/support/host.hpp"
#include "update/file_list.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::DocumentServer;

// Far beyond any machine's time for the largest limit (Wine's WinHTTP on a loaded machine
// takes about a minute for 256 MiB): only the limit may end a read.
constexpr auto patience = 300s;

// Each of the three documents against a body that never ends: reading stops at the document's
// limit, as a request that got no usable answer, in the caller's usual words.
TEST(DocumentLimits, AnEndlessBodyStopsAtTheDocumentsLimit) {
    using Fetch = std::function<support::Result<std::string>(const support::Settings &)>;
    const Fetch version = [](const support::Settings &settings) {
        auto client = platform::HttpClient::create(patience);
        return distribution::fetch_version(*client, settings);
    };
    const Fetch list = [](const support::Settings &settings) -> support::Result<std::string> {
        auto client = platform::HttpClient::create(patience);
        auto got = update::fetch_file_list(*client, settings);
        if (!got)
            return tl::make_unexpected(got.error());
        return std::string("a list");
    };
    const Fetch news = [](const support::Settings &settings) {
        return distribution::fetch_article_list(settings, patience);
    };
    struct Case {
        const char *document;
        Fetch fetch;
        std::uint64_t limit;
        std::string declared_error; // empty: the answer is the empty news list
        std::string endless_error;
    } const cases[] = {
        {"version.fb", version, 1024 * 1024,
         "Failed to fetch version file: the response declares 1099511627776 bytes, more than the "
         "limit of 1048576 bytes",
         "Failed to fetch version file: the response body passed the limit of 1048576 bytes"},
        {"listfile.bf", list, 256 * 1024 * 1024,
         "Failed to fetch listfile: the response declares 1099511627776 bytes, more than the limit "
         "of 268435456 bytes",
         "Failed to fetch listfile: the response body passed the limit of 268435456 bytes"},
        {"articles.bf", news, 16 * 1024 * 1024, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.document);
        DocumentServer server(c.document);
        const support::Settings settings{server.url(), std::string(testing_support::test_key),
                                         "localhost"};
        for (const auto mode :
             {DocumentServer::Mode::declares_terabyte, DocumentServer::Mode::endless}) {
            server.misbehave(mode);
            const auto got = c.fetch(settings);
            const auto &error =
                mode == DocumentServer::Mode::endless ? c.endless_error : c.declared_error;
            if (error.empty()) {
                ASSERT_TRUE(got.has_value()) << got.error();
                EXPECT_EQ(*got, "[]");
            } else {
                ASSERT_FALSE(got.has_value());
                EXPECT_EQ(got.error(), error);
            }
        }
        // Stopped at once: the server got no further than the limit and the socket buffers.
        EXPECT_LT(server.sent(), c.limit + 64u * 1024 * 1024);
        std::printf("%s: %llu bytes sent, peak memory of the process %ld KiB\n", c.document,
                    static_cast<unsigned long long>(server.sent()),
                    testing_support::peak_memory_kib());
    }
}

} // namespace
