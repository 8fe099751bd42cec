/*
 * Drives platform::HttpClient against a loopback server whose routes the fixture sets up before
 * each test. The routes give plain and empty answers, failed and unknown statuses, redirect
 * chains, a body of just over 3 MiB, a chunked body, and routes that hold back their head or body
 * on a Gate until TearDown opens it. get returns a status, plus the body only for successful
 * answers, under a byte limit. stream hands one head and then the chunks to callbacks that may
 * stop it, and it can also take a stop check asked while it waits. A failure carries the HttpStage
 * it happened in: request before any head, body after it.
 */
#include "platform/http_client.hpp"
#include "platform/http_status.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/host.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/raw_servers.hpp"

namespace {

using namespace std::chrono_literals;
using platform::HttpClient;
using platform::HttpHead;
using platform::HttpStage;
using platform::StreamEnd;
using testing_support::CannedServer;
using testing_support::DroppingServer;
using testing_support::SilentListener;

// Passed as the byte limit wherever a test does not check limits; it is the largest value a limit
// can take.
constexpr std::uint64_t no_limit = UINT64_MAX;

// Lets a handler hold its response back until the test is over (bounded, so shutdown never hangs).
class Gate {
public:
    // The wait is bounded at ten seconds, so a handler stuck here ends even if open is never
    // called. The predicate keeps a spurious wake-up from ending the wait early.
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 10s, [this] { return open_; });
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto &s = server_.server();
        s.Get("/text", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("hello world", "text/plain");
        });
        s.Get("/missing", [](const httplib::Request &, httplib::Response &res) {
            res.status = 404;
            res.set_content("this body is not for the caller", "text/plain");
        });
        s.Get("/odd", [](const httplib::Request &, httplib::Response &res) {
            res.status = 599;
            res.set_content("odd", "text/plain");
        });
        s.Get("/empty", [](const httplib::Request &, httplib::Response &res) { res.status = 204; });
        // /hop/N redirects to /hop/N-1; /hop/0 answers.
        s.Get(R"(/hop/(\d+))", [](const httplib::Request &req, httplib::Response &res) {
            // Odd hops answer 302 and even ones 301, so a chain mixes both kinds; hop/10 takes ten
            // redirects to arrive.
            const int n = std::stoi(req.matches[1]);
            if (n == 0)
                res.set_content("arrived", "text/plain");
            else
                res.set_redirect("/hop/" + std::to_string(n - 1), n % 2 ? 302 : 301);
        });
        s.Get("/to-ftp", [](const httplib::Request &, httplib::Response &res) {
            res.set_redirect("ftp://127.0.0.1/file");
        });
        // Records the client's source port for each request, so OneClientReusesItsConnection can
        // tell whether requests shared one connection.
        s.Get("/port", [this](const httplib::Request &req, httplib::Response &res) {
            std::lock_guard lock(ports_mutex_);
            ports_.push_back(req.remote_port);
            res.set_content("p", "text/plain");
        });
        s.Get("/big", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(big_body(), "application/octet-stream");
        });
        s.Get("/chunked", [](const httplib::Request &, httplib::Response &res) {
            // The first call writes 12 bytes, "first,second", and the next call ends the body.
            // With no declared length, any limit can only be checked as bytes arrive.
            res.set_chunked_content_provider("text/plain",
                                             [](std::size_t offset, httplib::DataSink &sink) {
                                                 if (offset == 0) {
                                                     sink.write("first,", 6);
                                                     sink.write("second", 6);
                                                 } else {
                                                     sink.done();
                                                 }
                                                 return true;
                                             });
        });
        s.Get("/stall", [this](const httplib::Request &, httplib::Response &res) {
            // Declares 1000 bytes, sends 10, then blocks on the gate and gives up. The head and
            // first bytes come, but the rest never does within a client's timeout.
            res.set_content_provider(
                1000, "text/plain",
                [this](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                    if (offset > 0)
                        return false;
                    sink.write("0123456789", 10);
                    gate_.wait();
                    return false;
                });
        });
        s.Get("/slow-head", [this](const httplib::Request &, httplib::Response &res) {
            // Holds back the whole response, head included, until the gate opens.
            gate_.wait();
            res.set_content("late", "text/plain");
        });
        server_.start();
    }

    void TearDown() override {
        // Opening the gate first releases handlers still blocked in /stall or /slow-head, so
        // stopping the server does not wait out their ten seconds.
        gate_.open();
        server_.stop();
    }

    static std::string big_body() {
        // The body is 3145745 bytes. Its pattern repeats every 251 bytes, which divides no
        // power-of-two buffer size, so a lost, doubled or reordered chunk changes the compared
        // string.
        std::string body(3 * 1024 * 1024 + 17, '\0');
        for (std::size_t i = 0; i < body.size(); ++i)
            body[i] = static_cast<char>(i * 31 % 251);
        return body;
    }

    // Five seconds unless a test needs a short timeout to reach, or a long one to stay clear of.
    static HttpClient client(std::chrono::milliseconds timeout = 5s) {
        auto made = HttpClient::create(timeout);
        EXPECT_TRUE(made.has_value()) << made.error();
        return std::move(*made);
    }

    std::string url(const std::string &path) const { return server_.url() + path; }

    testing_support::LoopbackServer server_;
    Gate gate_;
    std::mutex ports_mutex_;
    std::vector<int> ports_;
};

TEST_F(HttpClientTest, GetAnswersStatusAndOnlySuccessfulBodies) {
    struct Case {
        const char *path;
        long status;
        const char *body;
    } cases[] = {
        {"text", 200, "hello world"}, {"missing", 404, ""},      {"odd", 599, ""},
        {"empty", 204, ""},           {"hop/3", 200, "arrived"}, {"hop/10", 200, "arrived"},
    };
    // One client serves every row, so failed statuses in between must not spoil later requests.
    // The 404, 599 and 204 rows come back as answers with an empty body, and hop/10 needs ten
    // redirects.
    auto c = client();
    for (const auto &row : cases) {
        SCOPED_TRACE(row.path);
        auto got = c.get(url(row.path), no_limit);
        ASSERT_TRUE(got.has_value()) << got.error().message;
        EXPECT_EQ(got->status, row.status);
        EXPECT_EQ(got->body, row.body);
    }
    // status_text names a known code and marks any other as unknown.
    EXPECT_EQ(platform::status_text(404), "404 Not Found");
    EXPECT_EQ(platform::status_text(599), "599 <unknown status code>");
}

// Each test runs in a process of its own, so here the set-up runs for the first time, on one
// thread while others create their clients and send their first requests.
TEST_F(HttpClientTest, ClientsWorkWhileTheSharedSetUpRunsOnAnotherThread) {
    std::vector<std::thread> threads;
    std::atomic<int> answered{0};
    // prepare runs on its own thread alongside four threads that each create a client and send a
    // request; all four must get the full answer.
    threads.emplace_back([] { HttpClient::prepare(); });
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([this, &answered] {
            auto made = HttpClient::create(5s);
            if (!made)
                return;
            auto got = made->get(url("text"), no_limit);
            if (got && got->status == 200 && got->body == "hello world")
                ++answered;
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(answered.load(), 4);
    HttpClient::prepare(); // a second time changes nothing
    auto again = client().get(url("text"), no_limit);
    ASSERT_TRUE(again.has_value()) << again.error().message;
    EXPECT_EQ(again->body, "hello world");
}

TEST_F(HttpClientTest, GetReadsLargeBodiesWhole) {
    auto c = client();
    auto got = c.get(url("big"), no_limit);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(got->body, big_body());

    // A body of exactly the limit is whole; one byte more, declared or arriving, is refused.
    const auto size = big_body().size();
    // With the limit equal to the size, all 3145745 bytes pass whole.
    auto at_limit = c.get(url("big"), size);
    ASSERT_TRUE(at_limit.has_value()) << at_limit.error().message;
    EXPECT_EQ(at_limit->body.size(), size);
    for (const char *path : {"big", "chunked"}) {
        SCOPED_TRACE(path);
        // big declares its length, so a limit of 3145744 is refused from the head. chunked
        // declares none, so its 12 bytes are refused once they pass 11.
        const std::uint64_t limit = std::string_view(path) == "big" ? size - 1 : 11;
        auto over = c.get(url(path), limit);
        ASSERT_FALSE(over.has_value());
        EXPECT_EQ(over.error().stage, HttpStage::request);
        EXPECT_EQ(over.error().message,
                  std::string_view(path) == "big"
                      ? "the response declares 3145745 bytes, more than the limit of 3145744 bytes"
                      : "the response body passed the limit of 11 bytes");
    }
    // The client goes on working after a refused body.
    auto after = c.get(url("text"), no_limit);
    ASSERT_TRUE(after.has_value()) << after.error().message;
    EXPECT_EQ(after->body, "hello world");
}

TEST_F(HttpClientTest, RequestFailuresHappenBeforeAnyHead) {
    SilentListener silent;
    // Only the rows that wait for the limit get a short one: eleven hops may take longer under
    // Wine on a loaded machine.
    auto quick = client(300ms);
    auto patient = client();
    struct Case {
        std::string url;
        const char *message_part;
        HttpClient &client;
    } cases[] = {
        {url("hop/11"), "redirect", patient},   // one redirect too many
        {url("to-ftp"), "ftp", patient},        // only http and https are followed
        {silent.url(), "timed out", quick},     // nobody answers
        {url("slow-head"), "timed out", quick}, // the head comes too late
        {"not a url", "", patient},
    };
    // hop/11 is one redirect past the ten that hop/10 shows to succeed. The empty message_part of
    // "not a url" matches at position 0, so that row checks only the stage and that a message
    // exists.
    for (const auto &row : cases) {
        SCOPED_TRACE(row.url);
        auto got = row.client.get(row.url, no_limit);
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().stage, HttpStage::request);
        EXPECT_FALSE(got.error().message.empty());
        EXPECT_NE(got.error().message.find(row.message_part), std::string::npos)
            << got.error().message;
    }
}

TEST_F(HttpClientTest, AStallingBodyFailsAtTheBodyStage) {
    // Long enough for the head to arrive on a loaded machine (under Wine too): only the body
    // may be late.
    auto c = client(2s);
    // The head arrives in time, so the timeout falls on the body and get reports it at that stage.
    auto got = c.get(url("stall"), no_limit);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().stage, HttpStage::body);
    EXPECT_NE(got.error().message.find("timed out"), std::string::npos) << got.error().message;

    std::string received;
    // stream passes on the 10 bytes that did arrive before it fails at the body stage.
    auto streamed = c.stream(
        url("stall"), [](const HttpHead &) { return true; },
        [&](std::span<const char> chunk) {
            received.append(chunk.data(), chunk.size());
            return true;
        });
    ASSERT_FALSE(streamed.has_value());
    EXPECT_EQ(streamed.error().stage, HttpStage::body);
    EXPECT_EQ(received, "0123456789");
}

TEST_F(HttpClientTest, AStopRequestEndsAWaitingStream) {
    // Nothing arrives before the head (slow-head) or after the first bytes (stall).
    for (const std::string path : {"slow-head", "stall"}) {
        SCOPED_TRACE(path);
        // A 30-second timeout is far beyond what the test waits, so only the stop check can end
        // the stream.
        auto c = client(30s);
        std::atomic<int> asked{0};
        std::string received;
        // The stall's wait is the one after its first bytes, which a loaded machine may be slow
        // to bring: the asks count from there.
        const bool after_bytes = path == "stall";
        auto got = c.stream(
            url(path), [](const HttpHead &) { return true; },
            [&](std::span<const char> chunk) {
                received.append(chunk.data(), chunk.size());
                return true;
            },
            [&] { return (!after_bytes || !received.empty()) && ++asked > 3; });
        ASSERT_TRUE(got.has_value()) << got.error().message;
        EXPECT_EQ(*got, StreamEnd::stopped_while_waiting);
        EXPECT_EQ(asked.load(), 4);
        EXPECT_EQ(received, after_bytes ? "0123456789" : "");
    }
}

TEST_F(HttpClientTest, OneClientReusesItsConnection) {
    // Only /port records a port, so there are three entries. The same port three times means one
    // connection carried them all, including past the 404.
    auto c = client();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(c.get(url("port"), no_limit).has_value());
    // A failed status in between must not matter for later requests.
    ASSERT_TRUE(c.get(url("missing"), no_limit).has_value());
    ASSERT_TRUE(c.get(url("text"), no_limit).has_value());
    std::lock_guard lock(ports_mutex_);
    ASSERT_EQ(ports_.size(), 3u);
    EXPECT_EQ(ports_[0], ports_[1]);
    EXPECT_EQ(ports_[1], ports_[2]);
}

TEST_F(HttpClientTest, StreamHandsOverTheFinalHeadAndEveryChunkInOrder) {
    struct Case {
        const char *path;
        long status;
        std::optional<std::uint64_t> length;
        std::string body;
    } cases[] = {
        {"big", 200, big_body().size(), big_body()},
        {"hop/2", 200, 7, "arrived"},
        {"chunked", 200, std::nullopt, "first,second"},
        {"empty", 204, 0, ""},
        {"missing", 404, 31, "this body is not for the caller"},
    };
    auto c = client();
    // Every row uses the same client. Unlike get, stream hands over the 404's body. The head it
    // passes for hop/2 is the final one, with 7 from Content-Length, and the chunked body has no
    // length.
    for (const auto &row : cases) {
        SCOPED_TRACE(row.path);
        std::vector<HttpHead> heads;
        std::string body;
        auto got = c.stream(
            url(row.path),
            [&](const HttpHead &head) {
                heads.push_back(head);
                return true;
            },
            [&](std::span<const char> chunk) {
                // No chunk may come before the head, or after a second head.
                EXPECT_EQ(heads.size(), 1u);
                body.append(chunk.data(), chunk.size());
                return true;
            });
        ASSERT_TRUE(got.has_value()) << got.error().message;
        EXPECT_EQ(*got, StreamEnd::complete);
        ASSERT_EQ(heads.size(), 1u);
        EXPECT_EQ(heads[0].status, row.status);
        EXPECT_EQ(heads[0].content_length, row.length);
        EXPECT_EQ(body, row.body);
    }
}

// A kept-alive connection that the server closed by the time it is used again fails before any
// answer: the request goes once more, on a fresh connection. A fresh connection that ends
// without an answer stays a failure.
TEST(HttpClientConnections, ARequestOnADroppedKeptAliveConnectionIsSentAgain) {
    // connections() rising by one per request shows that each request after the first went out
    // again on a new connection instead of failing.
    DroppingServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    auto c = HttpClient::create(10s);
    ASSERT_TRUE(c.has_value());
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        auto got = c->get(server.url() + "x", no_limit);
        ASSERT_TRUE(got.has_value()) << got.error().message;
        EXPECT_EQ(got->body, "ok");
        EXPECT_EQ(server.connections(), i);
    }

    // This server sends nothing, so a fresh connection that gets no answer is not resent and fails
    // at the request stage.
    CannedServer silent("");
    auto got = c->get(silent.url(), no_limit);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().stage, HttpStage::request);
}

// Streams one canned response: exactly one head, with that status, then that body.
void expect_one_head(const std::string &response, long status, const std::string &body) {
    // heads must hold exactly one entry with the given status, so an interim answer or trailer
    // taken for a head shows up as an extra entry.
    CannedServer server(response);
    auto c = HttpClient::create(5s);
    ASSERT_TRUE(c.has_value());
    std::vector<long> heads;
    std::string received;
    auto got = c->stream(
        server.url(),
        [&](const HttpHead &head) {
            heads.push_back(head.status);
            return true;
        },
        [&](std::span<const char> chunk) {
            received.append(chunk.data(), chunk.size());
            return true;
        });
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(heads, std::vector<long>{status});
    EXPECT_EQ(received, body);
}

TEST(HttpClientHeads, InterimAnswersAndTrailersAreNotHeads) {
    // The skip message gives the reason this environment cannot run the test.
    if (testing_support::running_under_wine())
        GTEST_SKIP() << "Wine's WinHTTP refuses an interim 100 answer (error 12152); Windows' "
                        "passes over it";
    // A 100 Continue comes before the real answer, and the chunked body ends with an X-Sum
    // trailer. Only the 200 counts as a head, and only "hello" as body.
    expect_one_head("HTTP/1.1 100 Continue\r\n\r\n"
                    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-Sum\r\n\r\n"
                    "5\r\nhello\r\n0\r\nX-Sum: 5\r\n\r\n",
                    200, "hello");
}

TEST(HttpClientHeads, TrailersAreNotHeads) {
    expect_one_head("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-Sum\r\n\r\n"
                    "5\r\nhello\r\n0\r\nX-Sum: 5\r\n\r\n",
                    200, "hello");
}

TEST_F(HttpClientTest, StreamStopsWhereTheCallerSays) {
    auto c = client();
    // Both streams share chunks, so its value of 1 after the second shows that neither stop let
    // extra chunks through.
    int chunks = 0;
    // A head callback returning false ends the exchange before any chunk.
    auto by_head = c.stream(
        url("big"), [](const HttpHead &) { return false; },
        [&](std::span<const char>) {
            ++chunks;
            return true;
        });
    ASSERT_TRUE(by_head.has_value()) << by_head.error().message;
    EXPECT_EQ(*by_head, StreamEnd::stopped_by_head);
    EXPECT_EQ(chunks, 0);

    // A chunk callback returning false ends the exchange after that chunk, though big has many
    // more to come.
    auto by_chunk = c.stream(
        url("big"), [](const HttpHead &) { return true; },
        [&](std::span<const char>) {
            ++chunks;
            return false;
        });
    ASSERT_TRUE(by_chunk.has_value()) << by_chunk.error().message;
    EXPECT_EQ(*by_chunk, StreamEnd::stopped_by_chunk);
    EXPECT_EQ(chunks, 1);

    // The client stays usable after a stopped exchange.
    auto after = c.get(url("text"), no_limit);
    ASSERT_TRUE(after.has_value()) << after.error().message;
    EXPECT_EQ(after->body, "hello world");
}

} // namespace
