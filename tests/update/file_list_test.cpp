/*
 * Tests update::fetch_file_list against a local DocumentServer that serves "listfile.bf". The
 * fixture points the settings at that server with the same test_key used to encrypt the served
 * body, and it builds a fresh HttpClient on each fetch so a single test can vary the timeout. One
 * test serves a valid encrypted list and checks the parsed game files and updates. The other test
 * walks through each failing step, from HTTP status through decryption and parsing to transport
 * and body reading, and checks the error text each one produces.
 */
#include "update/file_list.hpp"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "tests/distribution/document_server.hpp"
#include "tests/support/encrypt.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::DocumentServer;
using testing_support::encrypt_document;
using testing_support::test_key;

struct Fixture {
    DocumentServer server{"listfile.bf"};
    support::Settings settings{server.url(), std::string(test_key), "localhost"};

    support::Result<distribution::ListDistributionResult>
    fetch(std::chrono::milliseconds timeout = 5s) {
        // ASSERT_* cannot be used in a function that returns a value, so a failed client creation
        // is only recorded with EXPECT.
        auto client = platform::HttpClient::create(timeout);
        EXPECT_TRUE(client.has_value());
        return update::fetch_file_list(*client, settings);
    }
};

TEST(FetchFileList, ReadsTheDecryptedList) {
    Fixture f;
    f.server.answer(
        200,
        encrypt_document(
            R"({"gameFiles":[{"name":"Wow","path":"Wow.exe","size":5,"modified":"m",)"
            R"("hash":"0a1b2c3d","fileType":"exe"}],"updates":[["p","Data\\patch.MPQ",7,"m","h","t"]]})",
            test_key));
    auto got = f.fetch();
    ASSERT_TRUE(got.has_value()) << got.error();
    ASSERT_EQ(got->game_files.size(), 1u);
    EXPECT_EQ(got->game_files[0].path, "Wow.exe");
    EXPECT_EQ(got->game_files[0].hash, "0a1b2c3d");
    ASSERT_EQ(got->updates.size(), 1u);
    EXPECT_EQ(got->updates[0].path, "Data\\patch.MPQ");
    EXPECT_EQ(got->updates[0].size, 7u);
}

// 304 counts as a failure even though it is a redirect-class status. A 204 with no body gets past
// the status check and only fails at decryption. A 16-byte body is still below the ciphertext
// minimum. The parse error column, 16, is the length of the document.
TEST(FetchFileList, NamesTheStepThatFailed) {
    struct Case {
        const char *name;
        int status;
        std::string body;
        std::string error;
    } cases[] = {
        {"not modified", 304, "", "Listfile request failed with status: 304 Not Modified"},
        {"not found", 404, "x", "Listfile request failed with status: 404 Not Found"},
        {"unknown status", 599, "",
         "Listfile request failed with status: 599 <unknown status code>"},
        {"sixteen bytes", 200, std::string(16, 'i'), "Ciphertext too short"},
        {"no content", 204, "", "Ciphertext too short"},
        {"no updates", 200, encrypt_document(R"({"gameFiles":[]})", test_key),
         "Invalid listfile: missing field `updates` at line 1 column 16"},
    };
    // A single fixture is reused, and each call to answer replaces the server's reply before the
    // next fetch.
    Fixture f;
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        f.server.answer(row.status, row.body);
        auto got = f.fetch();
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error(), row.error);
    }

    // When the server never sends headers, the 300 ms timeout ends the request, and the error
    // carries the request-stage prefix.
    f.server.misbehave(DocumentServer::Mode::stall_head);
    auto no_answer = f.fetch(300ms);
    ASSERT_FALSE(no_answer.has_value());
    // Only the prefix is checked because the rest of the message comes from the HTTP client.
    EXPECT_TRUE(no_answer.error().starts_with("Failed to fetch listfile: ")) << no_answer.error();

    // In this mode the headers arrive but the body stalls, so the failure must come from the read
    // step.
    f.server.misbehave(DocumentServer::Mode::stall_body);
    // Room for the head to arrive on a loaded machine (Wine is slow to start a reply).
    auto stalled = f.fetch(1s);
    ASSERT_FALSE(stalled.has_value());
    EXPECT_TRUE(stalled.error().starts_with("Failed to read response: ")) << stalled.error();
}

} // namespace
