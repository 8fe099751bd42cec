#include "platform/http_client.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include <curl/curl.h>
#include <fmt/format.h>

#include "platform/posix/shared_library.hpp"
#include "platform/process_memory.hpp"

namespace platform {
namespace {

// libcurl is opened on first use, which the window's start-up makes on a worker while the web
// view starts: linked in, it and the libraries it needs held up every start of the program.
struct CurlLibrary {
    decltype(::curl_global_init) *global_init = nullptr;
    decltype(::curl_easy_init) *easy_init = nullptr;
    decltype(::curl_easy_cleanup) *easy_cleanup = nullptr;
    decltype(::curl_easy_setopt) *easy_setopt = nullptr;
    decltype(::curl_easy_getinfo) *easy_getinfo = nullptr;
    decltype(::curl_easy_strerror) *easy_strerror = nullptr;
    decltype(::curl_multi_init) *multi_init = nullptr;
    decltype(::curl_multi_cleanup) *multi_cleanup = nullptr;
    decltype(::curl_multi_add_handle) *multi_add_handle = nullptr;
    decltype(::curl_multi_remove_handle) *multi_remove_handle = nullptr;
    decltype(::curl_multi_perform) *multi_perform = nullptr;
    decltype(::curl_multi_poll) *multi_poll = nullptr;
    decltype(::curl_multi_info_read) *multi_info_read = nullptr;
    decltype(::curl_multi_strerror) *multi_strerror = nullptr;
};
// Filled once by global_init(); read only after it has succeeded.
CurlLibrary curl;

support::Result<> load_curl() {
    auto library = posix::SharedLibrary::open(LAUNCHER_CURL_SONAME);
    if (!library)
        return support::fail_text(std::move(library.error()));
    library->bind(curl.global_init, "curl_global_init");
    library->bind(curl.easy_init, "curl_easy_init");
    library->bind(curl.easy_cleanup, "curl_easy_cleanup");
    library->bind(curl.easy_setopt, "curl_easy_setopt");
    library->bind(curl.easy_getinfo, "curl_easy_getinfo");
    library->bind(curl.easy_strerror, "curl_easy_strerror");
    library->bind(curl.multi_init, "curl_multi_init");
    library->bind(curl.multi_cleanup, "curl_multi_cleanup");
    library->bind(curl.multi_add_handle, "curl_multi_add_handle");
    library->bind(curl.multi_remove_handle, "curl_multi_remove_handle");
    library->bind(curl.multi_perform, "curl_multi_perform");
    library->bind(curl.multi_poll, "curl_multi_poll");
    library->bind(curl.multi_info_read, "curl_multi_info_read");
    library->bind(curl.multi_strerror, "curl_multi_strerror");
    if (auto bound = library->bound(); !bound)
        return bound;
    if (const CURLcode code = curl.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
        return support::fail("{}", curl.easy_strerror(code));
    return {};
}

struct CurlEasyCleanup {
    void operator()(CURL *handle) const { curl.easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;
struct CurlMultiCleanup {
    void operator()(CURLM *handle) const { curl.multi_cleanup(handle); }
};
using CurlMulti = std::unique_ptr<CURLM, CurlMultiCleanup>;

// Large reads keep the per-chunk overhead small on fast local links.
constexpr long receive_buffer_size = 256 * 1024;
// How long one wait for the server lasts before a stop request is looked at again. libcurl's own
// loop waits up to a second while nothing arrives, so the client drives the transfer itself.
constexpr int stop_poll_ms = 100;
// How far ahead of a whole body's data its buffer's fresh pages are mapped, in one call each.
constexpr std::size_t map_window = 2 * 1024 * 1024;

support::Result<> global_init() {
    static std::once_flag once;
    static support::Result<> loaded;
    std::call_once(once, [] { loaded = load_curl(); });
    return loaded;
}

template <class T> support::Result<> set(CURL *handle, CURLoption option, T value) {
    const CURLcode code = curl.easy_setopt(handle, option, value);
    if (code != CURLE_OK)
        return support::fail("{}", curl.easy_strerror(code));
    return {};
}

bool is_success(long status) {
    return status >= 200 && status <= 299;
}

// The URL text as curl would send it: what a URL cannot hold percent-encoded.
std::string encoded_url(const std::string &url) {
    std::string out;
    out.reserve(url.size());
    append_url_encoded(out, url);
    return out;
}

// Case-insensitive test for a header line that starts with `name:`.
bool is_header(std::string_view line, std::string_view name) {
    if (line.size() <= name.size() || line[name.size()] != ':')
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != name[i])
            return false;
    }
    return true;
}

// The body length that the final head declares, when it declares one.
std::optional<std::uint64_t> declared_length(CURL *handle) {
    curl_off_t length = -1;
    if (curl.easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
        length < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(length);
}

std::string_view trim_header_value(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r' ||
                              value.back() == '\n'))
        value.remove_suffix(1);
    return value;
}

} // namespace

struct HttpClient::Impl {
    CurlEasy handle;
    // Holds the connections between requests, so one client keeps reusing its connection.
    CurlMulti multi;
    char error_buffer[CURL_ERROR_SIZE] = {};

    // State of the exchange under way; reset for every request.
    struct Transfer {
        // Heads of redirects that curl follows arrive too; only the last one counts.
        long pending_status = 0;
        bool pending_has_location = false;
        bool final_head_seen = false;
        HttpHead head;
        // Set when we end the transfer ourselves, so curl's write error is not a failure.
        bool aborted_by_us = false;
        StreamEnd stop_reason = StreamEnd::complete;
        std::exception_ptr thrown;

        const std::function<bool(const HttpHead &)> *on_head = nullptr;
        const std::function<bool(std::span<const char>)> *on_chunk = nullptr;
        std::string *body = nullptr;         // get(): the whole body
        std::uint64_t max_body = 0;          // get(): its limit
        const char *mapped_buffer = nullptr; // get(): the body's buffer, mapped ...
        std::size_t mapped = 0;              // ... up to here
        // get(): why the body was refused, reported as a failed request.
        std::optional<std::string> refusal;
    };
    Transfer transfer;

    static std::size_t on_header(char *data, std::size_t size, std::size_t count, void *user) {
        auto &self = *static_cast<Impl *>(user);
        const std::size_t length = size * count;
        return self.header_line(std::string_view(data, length)) ? length : 0;
    }

    static std::size_t on_write(char *data, std::size_t size, std::size_t count, void *user) {
        auto &self = *static_cast<Impl *>(user);
        const std::size_t length = size * count;
        return self.body_chunk(std::span<const char>(data, length)) ? length : 0;
    }

    bool header_line(std::string_view line) {
        auto &t = transfer;
        // Trailer lines of a chunked body come here too; the head has been handled by then.
        if (t.final_head_seen)
            return true;
        if (line.starts_with("HTTP/")) {
            // A new response head: parse "HTTP/x.y NNN ...".
            t.pending_status = 0;
            t.pending_has_location = false;
            const auto space = line.find(' ');
            if (space != std::string_view::npos) {
                long code = 0;
                std::size_t i = space + 1;
                for (; i < line.size() && i < space + 4 && line[i] >= '0' && line[i] <= '9'; ++i)
                    code = code * 10 + (line[i] - '0');
                t.pending_status = code;
            }
            return true;
        }
        if (is_header(line, "location")) {
            const auto value = trim_header_value(line.substr(std::strlen("location:")));
            t.pending_has_location = !value.empty();
            return true;
        }
        if (line != "\r\n" && line != "\n")
            return true;

        // End of one head. Interim answers and redirects that curl follows are not the final head.
        long status = 0;
        curl.easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
        if (status == 0)
            status = t.pending_status;
        if (status >= 100 && status <= 199)
            return true;
        if (status >= 300 && status <= 399 && t.pending_has_location)
            return true;

        t.final_head_seen = true;
        t.head.status = status;
        t.head.content_length = declared_length(handle.get());

        if (t.body) {
            // get(): a body outside 2xx is not read.
            if (!is_success(status)) {
                t.aborted_by_us = true;
                return false;
            }
            if (t.head.content_length) {
                if (*t.head.content_length > t.max_body)
                    return refuse(fmt::format("the response declares {} bytes, more than the "
                                              "limit of {} bytes",
                                              *t.head.content_length, t.max_body));
                if (!reserve(static_cast<std::size_t>(*t.head.content_length)))
                    return false;
            }
            return true;
        }
        if (t.on_head) {
            bool go_on = false;
            try {
                go_on = (*t.on_head)(t.head);
            } catch (...) {
                t.thrown = std::current_exception();
            }
            if (!go_on) {
                t.aborted_by_us = true;
                t.stop_reason = StreamEnd::stopped_by_head;
                return false;
            }
        }
        return true;
    }

    bool body_chunk(std::span<const char> chunk) {
        auto &t = transfer;
        if (t.body) {
            if (chunk.size() > t.max_body - t.body->size())
                return refuse(
                    fmt::format("the response body passed the limit of {} bytes", t.max_body));
            // Grown in steps that never pass the limit, so the last step is the limit itself.
            if (t.body->size() + chunk.size() > t.body->capacity() &&
                !reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
                    t.max_body, std::max<std::uint64_t>(2 * t.body->capacity(),
                                                        t.body->size() + chunk.size())))))
                return false;
            map_ahead(chunk.size());
            t.body->append(chunk.data(), chunk.size());
            return true;
        }
        if (t.on_chunk) {
            bool go_on = false;
            try {
                go_on = (*t.on_chunk)(chunk);
            } catch (...) {
                t.thrown = std::current_exception();
            }
            if (!go_on) {
                t.aborted_by_us = true;
                t.stop_reason = StreamEnd::stopped_by_chunk;
                return false;
            }
        }
        return true;
    }

    // Never the whole declared length at once: a window at a time ahead of the data.
    void map_ahead(std::size_t incoming) {
        auto &t = transfer;
        if (t.body->data() != t.mapped_buffer) {
            t.mapped_buffer = t.body->data();
            t.mapped = t.body->size();
        }
        const std::size_t needed = t.body->size() + incoming;
        if (needed <= t.mapped)
            return;
        const std::size_t until =
            std::min(t.body->capacity(), std::max(needed, t.mapped + map_window));
        map_for_writing(t.body->data() + t.mapped, until - t.mapped);
        t.mapped = until;
    }

    bool refuse(std::string reason) {
        transfer.refusal = std::move(reason);
        transfer.aborted_by_us = true;
        return false;
    }

    // Room for the whole body; an allocation failure is the request's failure, never an
    // exception through curl.
    bool reserve(std::size_t size) {
        try {
            transfer.body->reserve(size);
            return true;
        } catch (const std::bad_alloc &) {
            return refuse(fmt::format("not enough memory for a response body of {} bytes", size));
        }
    }

    // A finished exchange whose head end we did not recognise still has one final head.
    void finish_without_head_end() {
        auto &t = transfer;
        t.final_head_seen = true;
        curl.easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &t.head.status);
        t.head.content_length = declared_length(handle.get());
        if (t.on_head) {
            try {
                if (!(*t.on_head)(t.head))
                    t.stop_reason = StreamEnd::stopped_by_head;
            } catch (...) {
                t.thrown = std::current_exception();
            }
        }
    }

    // Drives the transfer until it ends, or until stop_requested says so while it waits.
    CURLcode drive(const std::function<bool()> *stop_requested) {
        CURL *h = handle.get();
        if (const CURLMcode added = curl.multi_add_handle(multi.get(), h); added != CURLM_OK) {
            std::snprintf(error_buffer, sizeof error_buffer, "%s", curl.multi_strerror(added));
            return CURLE_FAILED_INIT;
        }
        CURLcode code = CURLE_OK;
        for (;;) {
            int running = 0;
            CURLMcode step = curl.multi_perform(multi.get(), &running);
            if (step == CURLM_OK && running == 0) {
                int left = 0;
                while (CURLMsg *message = curl.multi_info_read(multi.get(), &left))
                    if (message->msg == CURLMSG_DONE && message->easy_handle == h)
                        code = message->data.result;
                break;
            }
            if (step == CURLM_OK && stop_requested && *stop_requested && (*stop_requested)()) {
                transfer.aborted_by_us = true;
                transfer.stop_reason = StreamEnd::stopped_while_waiting;
                break;
            }
            if (step == CURLM_OK)
                step = curl.multi_poll(multi.get(), nullptr, 0, stop_poll_ms, nullptr);
            if (step != CURLM_OK) {
                std::snprintf(error_buffer, sizeof error_buffer, "%s", curl.multi_strerror(step));
                code = CURLE_RECV_ERROR;
                break;
            }
        }
        curl.multi_remove_handle(multi.get(), h);
        return code;
    }

    // Runs one GET with the transfer state already set; a failure says at which stage it stopped.
    tl::expected<void, HttpError> perform(const std::string &url,
                                          const std::function<bool()> *stop_requested = nullptr) {
        error_buffer[0] = '\0';
        CURL *h = handle.get();
        const std::string encoded = encoded_url(url);
        if (auto r = set(h, CURLOPT_URL, encoded.c_str()); !r)
            return tl::make_unexpected(HttpError{HttpStage::request, r.error()});
        if (auto r = set(h, CURLOPT_HTTPGET, 1L); !r)
            return tl::make_unexpected(HttpError{HttpStage::request, r.error()});

        const CURLcode code = drive(stop_requested);
        if (code == CURLE_OK && !transfer.final_head_seen && !transfer.aborted_by_us)
            finish_without_head_end();
        if (transfer.thrown)
            std::rethrow_exception(transfer.thrown);
        if (transfer.refusal)
            return tl::make_unexpected(HttpError{HttpStage::request, std::move(*transfer.refusal)});
        if (code == CURLE_OK || transfer.aborted_by_us)
            return {};

        std::string message = error_buffer[0] != '\0' ? std::string(error_buffer)
                                                      : std::string(curl.easy_strerror(code));
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
            message.pop_back();
        const HttpStage stage = transfer.final_head_seen ? HttpStage::body : HttpStage::request;
        return tl::make_unexpected(HttpError{stage, std::move(message)});
    }
};

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::HttpClient(HttpClient &&) noexcept = default;
HttpClient &HttpClient::operator=(HttpClient &&) noexcept = default;
HttpClient::~HttpClient() = default;

void HttpClient::prepare() {
    (void)global_init();
}

support::Result<HttpClient> HttpClient::create(std::chrono::milliseconds total_timeout) {
    if (auto r = global_init(); !r)
        return support::fail_text(std::move(r.error()));
    auto impl = std::make_unique<Impl>();
    impl->handle.reset(curl.easy_init());
    if (!impl->handle)
        return support::fail("could not create a curl handle");
    impl->multi.reset(curl.multi_init());
    if (!impl->multi)
        return support::fail("could not create a curl multi handle");
    CURL *h = impl->handle.get();

    const long timeout_ms = static_cast<long>(total_timeout.count());
    Impl *user = impl.get();
    const support::Result<> steps[] = {
        set(h, CURLOPT_ERRORBUFFER, impl->error_buffer),
        // Worker threads: no signals for name resolution timeouts.
        set(h, CURLOPT_NOSIGNAL, 1L),
        set(h, CURLOPT_TIMEOUT_MS, timeout_ms),
        set(h, CURLOPT_PROTOCOLS_STR, "http,https"),
        set(h, CURLOPT_FOLLOWLOCATION, 1L),
        set(h, CURLOPT_MAXREDIRS, 10L),
        set(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"),
        set(h, CURLOPT_BUFFERSIZE, receive_buffer_size),
        set(h, CURLOPT_HEADERFUNCTION, &Impl::on_header),
        set(h, CURLOPT_HEADERDATA, static_cast<void *>(user)),
        set(h, CURLOPT_WRITEFUNCTION, &Impl::on_write),
        set(h, CURLOPT_WRITEDATA, static_cast<void *>(user)),
    };
    for (const auto &step : steps)
        if (!step)
            return support::fail_text(step.error());
    return HttpClient(std::move(impl));
}

tl::expected<HttpBody, HttpError> HttpClient::get(const std::string &url,
                                                  std::uint64_t max_body_bytes) {
    std::string body;
    impl_->transfer = Impl::Transfer{};
    impl_->transfer.body = &body;
    impl_->transfer.max_body = max_body_bytes;
    auto done = impl_->perform(url);
    impl_->transfer.body = nullptr;
    if (!done)
        return tl::make_unexpected(std::move(done.error()));
    const long status = impl_->transfer.head.status;
    if (!is_success(status))
        body.clear();
    return HttpBody{status, std::move(body)};
}

tl::expected<StreamEnd, HttpError>
HttpClient::stream(const std::string &url, const std::function<bool(const HttpHead &)> &on_head,
                   const std::function<bool(std::span<const char>)> &on_chunk,
                   const std::function<bool()> &stop_requested) {
    impl_->transfer = Impl::Transfer{};
    impl_->transfer.on_head = &on_head;
    impl_->transfer.on_chunk = &on_chunk;
    auto done = impl_->perform(url, &stop_requested);
    impl_->transfer.on_head = nullptr;
    impl_->transfer.on_chunk = nullptr;
    if (!done)
        return tl::make_unexpected(std::move(done.error()));
    return impl_->transfer.stop_reason;
}

} // namespace platform
