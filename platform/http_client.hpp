#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "support/result.hpp"

namespace platform {

struct HttpHead {
    long status = 0;
    std::optional<std::uint64_t> content_length; // the declared length, when there is one
};

// Where a failed exchange stopped: before a response head arrived, or while reading the body.
enum class HttpStage { request, body };

struct HttpError {
    HttpStage stage = HttpStage::request;
    std::string message; // the client's description of the failure
};

struct HttpBody {
    long status = 0;
    std::string body; // empty for a status outside 200-299: such a body is not read
};

enum class StreamEnd { complete, stopped_by_head, stopped_by_chunk, stopped_while_waiting };

// One HTTP client: one connection, reused by every request it sends. A URL text may hold what a
// URL cannot (a space, a quote, a byte outside ASCII): the client percent-encodes it. Redirects are
// followed (at most ten, http and https only). Not thread-safe: one task uses it at a time.
class HttpClient {
public:
    // total_timeout bounds each request: connection, request and the whole body.
    static support::Result<HttpClient> create(std::chrono::milliseconds total_timeout);

    // Loads and sets up once what every client of the process shares (the library itself where
    // it is opened on first use, its global state, the TLS configuration it reads), so that the
    // first create() need not wait for it. Optional; any thread, also while create() runs on
    // others. A failure here is left for create() to report.
    static void prepare();

    HttpClient(HttpClient &&) noexcept;
    HttpClient &operator=(HttpClient &&) noexcept;
    ~HttpClient();

    // A plain GET whose 2xx body is read whole, up to max_body_bytes. A longer body fails as a
    // request that got no usable answer: judged by the declared length before the body is read,
    // and while it arrives, where the transfer stops at once. Running out of memory for the body
    // fails the same way.
    tl::expected<HttpBody, HttpError> get(const std::string &url, std::uint64_t max_body_bytes);

    // A plain GET whose body is handed over chunk by chunk in arrival order. on_head runs once,
    // with the final response's head; returning false ends the exchange before the body. on_chunk
    // runs for each chunk; returning false aborts the transfer. stop_requested, when given, is
    // also asked while the exchange waits for the server (about every 100 ms); true ends it with
    // StreamEnd::stopped_while_waiting.
    tl::expected<StreamEnd, HttpError>
    stream(const std::string &url, const std::function<bool(const HttpHead &)> &on_head,
           const std::function<bool(std::span<const char>)> &on_chunk,
           const std::function<bool()> &stop_requested = {});

private:
    struct Impl;
    explicit HttpClient(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Appends `text` with the bytes a URL cannot carry as they are percent-encoded (a space becomes
// %20); "?", "#" and "%" stay, as the starts of a query, a fragment and an escape already there.
// The rule curl applies to the URLs it is given, so that both backends send the same request.
void append_url_encoded(std::string &out, std::string_view text);

} // namespace platform
