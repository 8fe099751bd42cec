/*
 * Uses a loopback server whose echo routes answer with the request target exactly as it arrived,
 * and record it. Tests can then see what went on the wire after redirects, encoding and
 * dot-segment resolution. The status route answers any code with an optional Location from its
 * query, the two /dir routes send relative Locations, and /cut declares more than it sends. Each
 * test makes one client with a five-second timeout and compares bodies, statuses, error stages and
 * recorded targets.
 */
#include "platform/http_client.hpp"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/loopback_server.hpp"

// What every backend of the client must do alike: follow each kind of redirect itself, resolve
// a relative Location, keep the fragment to itself, percent-encode what a URL cannot hold, resolve
// dot segments, and tell a body cut short of its declared length from a whole one.
namespace {

using namespace std::chrono_literals;
using platform::HttpClient;
using platform::HttpHead;
using platform::HttpStage;

constexpr std::uint64_t no_limit = UINT64_MAX;

class HttpExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto &s = server_.server();
        // Matches /echo, /dir/echo and any path under /raw/.
        s.Get(R"(/((dir/)?echo|raw/.*))",
              [this](const httplib::Request &req, httplib::Response &res) {
                  // Handlers run on server threads while the test reads targets(), hence the lock
                  // on both sides.
                  std::lock_guard lock(mutex_);
                  targets_.push_back(req.target);
                  res.set_content("echo " + req.target, "text/plain");
              });
        // /status/N answers N with the Location given in the query, or none.
        s.Get(R"(/status/(\d+))", [](const httplib::Request &req, httplib::Response &res) {
            // For example, /status/307?to=/echo answers 307 with Location /echo; without to there
            // is no Location.
            res.status = std::stoi(req.matches[1]);
            if (req.has_param("to"))
                res.set_header("Location", req.get_param_value("to"));
            res.set_content("from the redirect", "text/plain");
        });
        s.Get("/dir/relative", [](const httplib::Request &, httplib::Response &res) {
            res.status = 302;
            // Relative to /dir/relative this resolves to /dir/echo?from=relative, and the #part
            // fragment must not be sent.
            res.set_header("Location", "echo?from=relative#part");
        });
        s.Get("/dir/up", [](const httplib::Request &, httplib::Response &res) {
            res.status = 301;
            // From /dir/up this resolves to /dir/echo: ".." leaves /dir, then "dir/" and the "."
            // segment lead back.
            res.set_header("Location", "../dir/./echo");
        });
        s.Get("/cut", [](const httplib::Request &, httplib::Response &res) {
            // Declares 1000 bytes, sends 10 and then returns false, so the body ends 990 bytes
            // short.
            res.set_content_provider(1000, "application/octet-stream",
                                     [](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                                         if (offset > 0)
                                             return false; // the connection closes here
                                         sink.write("0123456789", 10);
                                         return true;
                                     });
        });
        server_.start();
    }

    std::string url(const std::string &path) const { return server_.url() + path; }

    std::vector<std::string> targets() {
        std::lock_guard lock(mutex_);
        return targets_;
    }

    static HttpClient client() {
        auto made = HttpClient::create(5s);
        EXPECT_TRUE(made.has_value()) << made.error();
        return std::move(*made);
    }

    testing_support::LoopbackServer server_;
    std::mutex mutex_;
    std::vector<std::string> targets_;
};

TEST_F(HttpExchangeTest, EveryRedirectWithALocationIsFollowed) {
    auto c = client();
    // Each of the six redirect codes must lead on to the echo route and its 200, not stop at the
    // redirect.
    for (const int status : {300, 301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        auto got = c.get(url("status/" + std::to_string(status) + "?to=/echo"), no_limit);
        ASSERT_TRUE(got.has_value()) << got.error().message;
        EXPECT_EQ(got->status, 200);
        EXPECT_EQ(got->body, "echo /echo");
    }
}

TEST_F(HttpExchangeTest, ARedirectWithoutALocationIsTheAnswer) {
    auto c = client();
    // With no Location there is nothing to follow. The 302's body is not given, as get keeps
    // bodies only for successful statuses.
    auto got = c.get(url("status/302"), no_limit);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(got->status, 302);
    EXPECT_EQ(got->body, "");
}

TEST_F(HttpExchangeTest, RelativeLocationsAndFragments) {
    auto c = client();
    struct Case {
        const char *path;
        const char *body;
    } cases[] = {
        {"dir/relative", "echo /dir/echo?from=relative"},
        {"dir/up", "echo /dir/echo"},
        {"echo?q=1#not-sent", "echo /echo?q=1"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.path);
        auto got = c.get(url(row.path), no_limit);
        ASSERT_TRUE(got.has_value()) << got.error().message;
        EXPECT_EQ(got->body, row.body);
    }
    // Only echo routes record, so the two redirect sources are absent, and no target holds a
    // fragment.
    EXPECT_EQ(targets(),
              (std::vector<std::string>{"/dir/echo?from=relative", "/dir/echo", "/echo?q=1"}));
}

TEST_F(HttpExchangeTest, WhatAUrlCannotHoldIsPercentEncoded) {
    auto c = client();
    struct Case {
        std::string path;
        const char *target;
    } cases[] = {
        {"raw/My File\"<1>{2}|^`\\\xc3\xa9.txt?q=a b#not sent",
         "/raw/My%20File%22%3C1%3E%7B2%7D%7C%5E%60%5C%C3%A9.txt?q=a%20b"},
        // An escape that is already there stays as it is.
        {"raw/already%20encoded", "/raw/already%20encoded"},
        // Dot segments are resolved before the request goes out.
        {"raw/a/./b/../c/.", "/raw/a/c/"},
    };
    // In the first row each byte a URL cannot hold becomes %XX: space %20, quote %22, < %3C and so
    // on. The two UTF-8 bytes of é become %C3%A9, and the fragment is dropped. In the last row the
    // trailing "." leaves an empty last segment, hence /raw/a/c/.
    for (const auto &row : cases) {
        SCOPED_TRACE(row.path);
        auto got = c.get(url(row.path), no_limit);
        ASSERT_TRUE(got.has_value()) << got.error().message;
        EXPECT_EQ(got->body, std::string("echo ") + row.target);
    }
}

TEST_F(HttpExchangeTest, ABodyCutShortOfItsLengthIsABodyError) {
    auto c = client();
    // get fails at the body stage rather than returning the 10 bytes as a whole body.
    auto whole = c.get(url("cut"), no_limit);
    ASSERT_FALSE(whole.has_value());
    EXPECT_EQ(whole.error().stage, HttpStage::body);
    EXPECT_FALSE(whole.error().message.empty());

    std::string received;
    // The head callback goes on only if the declared 1000 reached the head. The 10 bytes that did
    // arrive are still handed over before the body error.
    auto streamed = c.stream(
        url("cut"), [](const HttpHead &head) { return head.content_length == 1000u; },
        [&](std::span<const char> chunk) {
            received.append(chunk.data(), chunk.size());
            return true;
        });
    ASSERT_FALSE(streamed.has_value());
    EXPECT_EQ(streamed.error().stage, HttpStage::body);
    EXPECT_EQ(received, "0123456789");
}

} // namespace
