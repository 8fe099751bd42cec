#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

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

enum class StreamEnd { complete, stopped_by_head, stopped_by_chunk };

// One HTTP client: one connection, reused by every request it sends. Redirects are followed (at
// most ten, http and https only). Not thread-safe: one task uses it at a time.
class HttpClient {
public:
    // total_timeout bounds each request: connection, request and the whole body.
    static support::Result<HttpClient> create(std::chrono::milliseconds total_timeout);

    HttpClient(HttpClient &&) noexcept;
    HttpClient &operator=(HttpClient &&) noexcept;
    ~HttpClient();

    // A plain GET whose 2xx body is read whole.
    tl::expected<HttpBody, HttpError> get(const std::string &url);

    // A plain GET whose body is handed over chunk by chunk in arrival order. on_head runs once,
    // with the final response's head; returning false ends the exchange before the body. on_chunk
    // runs for each chunk; returning false aborts the transfer.
    tl::expected<StreamEnd, HttpError>
    stream(const std::string &url, const std::function<bool(const HttpHead &)> &on_head,
           const std::function<bool(std::span<const char>)> &on_chunk);

private:
    struct Impl;
    explicit HttpClient(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
