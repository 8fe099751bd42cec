/*
 * Checks fetch_version against a local DocumentServer serving "version.fb". The version is
 * answered only after the request, the decryption with the test key and the version-file read all
 * succeed. Each failure comes back as a text that names its step, so a missing answer, a bad
 * status, a ciphertext fault and a bad document can be told apart. Fixture::fetch makes a new
 * HttpClient with the given timeout for each call.
 */
#include "distribution/version_document.hpp"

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

// Encrypts with the same key that the Fixture's settings carry, so fetch_version can decrypt the
// body.
std::string encrypted(const std::string &plaintext) {
    return encrypt_document(plaintext, test_key);
}

struct Fixture {
    DocumentServer server{"version.fb"};
    support::Settings settings{server.url(), std::string(test_key), "localhost"};

    support::Result<std::string> fetch(std::chrono::milliseconds timeout = 5s) {
        auto client = platform::HttpClient::create(timeout);
        EXPECT_TRUE(client.has_value());
        return distribution::fetch_version(*client, settings);
    }
};

TEST(FetchVersion, AnswersTheTrimmedVersion) {
    struct Case {
        const char *name;
        std::string plaintext;
        std::string version;
    } cases[] = {
        {"plain", R"({"version":"1.4.2"})", "1.4.2"},
        {"white space around", "{\"version\":\" \\t\\r\\n\\u00a0v 2\\u3000 \"}", "v 2"},
        {"only white space", R"({"version":" \n "})", ""},
        {"extra keys", R"({"build":17,"version":"3","notes":{"a":[1,2]}})", "3"},
        {"array form", R"(["4"])", "4"},
    };
    Fixture f;
    // Trimming removes ASCII white space and the Unicode spaces U+00A0 and U+3000 from both ends
    // but keeps the inner space of "v 2". Only white space trims to the empty string, and extra
    // keys and the array form are read as in the record tests.
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        f.server.answer(200, encrypted(row.plaintext));
        auto got = f.fetch();
        ASSERT_TRUE(got.has_value()) << got.error();
        EXPECT_EQ(*got, row.version);
    }
}

TEST(FetchVersion, NamesTheStepThatFailed) {
    struct Case {
        const char *name;
        int status;
        std::string body;
        std::string error;
    } cases[] = {
        {"not found", 404, "ignored", "Version file request failed with status: 404 Not Found"},
        {"unknown status", 599, "",
         "Version file request failed with status: 599 <unknown status code>"},
        {"no content", 204, "", "Ciphertext too short"},
        {"broken ciphertext", 200, std::string(40, 'x'), "Decrypt failed: Unpad Error"},
        {"missing version", 200, encrypted(R"({"Version":"1"})"),
         "Invalid version file: missing field `version` at line 1 column 15"},
        {"not JSON", 200, encrypted("1.4.2"),
         "Invalid version file: invalid type: floating point `1.4`, expected struct VersionFile at "
         "line 1 column 3"},
    };
    Fixture f;
    // A status outside the known set is shown as "<unknown status code>". An empty 204 body is too
    // short to decrypt, and 40 bytes of x fail at unpadding. The plaintext 1.4.2 is refused as the
    // float 1.4 at column 3, the end of that number.
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        f.server.answer(row.status, row.body);
        auto got = f.fetch();
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error(), row.error);
    }
}

TEST(FetchVersion, TellsANoAnswerFromABrokenBody) {
    Fixture f;
    f.server.misbehave(DocumentServer::Mode::stall_head);
    auto no_answer = f.fetch(300ms);
    ASSERT_FALSE(no_answer.has_value());
    EXPECT_TRUE(no_answer.error().starts_with("Failed to fetch version file: "))
        << no_answer.error();

    // A stalled body is told apart from no answer at all by the "Failed to read version response"
    // prefix.
    f.server.misbehave(DocumentServer::Mode::stall_body);
    // Room for the head to arrive on a loaded machine (Wine is slow to start a reply).
    auto stalled = f.fetch(1s);
    ASSERT_FALSE(stalled.has_value());
    EXPECT_TRUE(stalled.error().starts_with("Failed to read version response: "))
        << stalled.error();

    // Port 99999 is beyond the port range, so the request fails without any answer and gets the
    // fetch prefix.
    f.settings.distribution_base_url = "http://127.0.0.1:99999/";
    auto bad_url = f.fetch();
    ASSERT_FALSE(bad_url.has_value());
    EXPECT_TRUE(bad_url.error().starts_with("Failed to fetch version file: ")) << bad_url.error();
}

TEST(FetchVersion, FollowsRedirects) {
    Fixture f;
    f.server.answer(200, encrypted(R"({"version":"9"})"));
    // Pointing the base URL at the server's "moved/" path still yields the version from the served
    // document.
    f.settings.distribution_base_url = f.server.url() + "moved/";
    auto got = f.fetch();
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(*got, "9");
}

} // namespace
