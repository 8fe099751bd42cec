#include "platform/http_client.hpp"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <windows.h>

#include <winhttp.h>

#include <fmt/format.h>

#include "platform/win32/text.hpp"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Pieces small enough that a large body is handed over while it arrives, not when a big buffer
// has filled.
constexpr DWORD read_piece = 64 * 1024;
constexpr int max_redirects = 10;
// How long one wait for the server lasts before a stop request is looked at again.
constexpr auto stop_poll = std::chrono::milliseconds(100);

struct InternetClose {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetClose>;

// winhttp.dll carries no message table: its codes get texts of our own.
const char *winhttp_message(DWORD code) {
    switch (code) {
    case ERROR_WINHTTP_OUT_OF_HANDLES:
        return "No more handles could be generated";
    case ERROR_WINHTTP_TIMEOUT:
        return "The operation timed out";
    case ERROR_WINHTTP_INTERNAL_ERROR:
        return "An internal error occurred";
    case ERROR_WINHTTP_INVALID_URL:
        return "The URL is not valid";
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
        return "The URL's scheme is not supported";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        return "Could not resolve host";
    case ERROR_WINHTTP_INVALID_OPTION:
    case ERROR_WINHTTP_OPTION_NOT_SETTABLE:
        return "An option could not be set";
    case ERROR_WINHTTP_SHUTDOWN:
        return "The HTTP service is shutting down";
    case ERROR_WINHTTP_LOGIN_FAILURE:
        return "The login attempt failed";
    case ERROR_WINHTTP_OPERATION_CANCELLED:
        return "The operation was cancelled";
    case ERROR_WINHTTP_INCORRECT_HANDLE_TYPE:
    case ERROR_WINHTTP_INCORRECT_HANDLE_STATE:
        return "The request is in a state that does not allow this";
    case ERROR_WINHTTP_CANNOT_CONNECT:
        return "Could not connect to the server";
    case ERROR_WINHTTP_CONNECTION_ERROR:
        return "The connection with the server was reset or terminated";
    case ERROR_WINHTTP_RESEND_REQUEST:
        return "The request must be sent again";
    case ERROR_WINHTTP_HEADER_NOT_FOUND:
        return "A header was not found";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        return "The server's response could not be read";
    case ERROR_WINHTTP_REDIRECT_FAILED:
        return "The redirect failed";
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        return "The server's certificate has expired or is not valid yet";
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        return "The server's certificate is for another host";
    case ERROR_WINHTTP_SECURE_INVALID_CA:
        return "The server's certificate is not issued by a trusted authority";
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
        return "The server's certificate revocation could not be checked";
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        return "The server's certificate has been revoked";
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
        return "The server's certificate is not valid";
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_FAILURE:
        return "The secure connection failed";
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
        return "The server asks for a client certificate";
    case ERROR_WINHTTP_HEADER_COUNT_EXCEEDED:
    case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW:
        return "The server's response head is too large";
    case ERROR_WINHTTP_CHUNKED_ENCODING_HEADER_SIZE_OVERFLOW:
        return "A chunk header of the body is too large";
    default:
        return nullptr;
    }
}

std::string error_text(DWORD code) {
    if (const char *message = winhttp_message(code))
        return fmt::format("{} (WinHTTP error {})", message, code);
    return win32::os_error_text(code);
}

tl::unexpected<HttpError> failure(HttpStage stage, std::string message) {
    return tl::make_unexpected(HttpError{stage, std::move(message)});
}

bool is_success(long status) {
    return status >= 200 && status <= 299;
}

bool is_followed_redirect(long status) {
    return status == 300 || status == 301 || status == 302 || status == 303 || status == 307 ||
           status == 308;
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// What a URL asks for, split the way WinHTTP takes it.
struct Url {
    bool secure = false;
    std::string scheme; // "http" or "https"
    std::string origin; // scheme, "://" and authority, as given
    std::string host;   // without the brackets of an IPv6 address
    INTERNET_PORT port = 0;
    std::string path;  // starts with "/"; percent-encoded where it has to be
    std::string query; // with its "?", or empty
};

// The scheme of a reference, when it starts with one ("x:" where x is a scheme name).
std::optional<std::string> scheme_of(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !is_alpha(text[0]))
        return std::nullopt;
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        if (!is_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return std::nullopt;
        scheme += lower(c);
    }
    return scheme;
}

// The path with its "." and ".." segments resolved.
std::string remove_dot_segments(std::string_view in) {
    std::string out;
    while (!in.empty()) {
        if (in.starts_with("../")) {
            in.remove_prefix(3);
        } else if (in.starts_with("./")) {
            in.remove_prefix(2);
        } else if (in.starts_with("/./")) {
            in.remove_prefix(2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.starts_with("/../") || in == "/..") {
            in = in.size() == 3 ? std::string_view("/") : in.substr(3);
            const auto last = out.rfind('/');
            out.resize(last == std::string::npos ? 0 : last);
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            const auto next = in.find('/', 1);
            out += in.substr(0, next);
            in = next == std::string_view::npos ? std::string_view() : in.substr(next);
        }
    }
    return out;
}

tl::expected<Url, std::string> parse_url(std::string_view text) {
    // The fragment stays on our side: it is no part of the request.
    text = text.substr(0, text.find('#'));
    const auto scheme = scheme_of(text);
    const auto separator = text.find("://");
    if (!scheme || separator != scheme->size())
        return tl::make_unexpected(std::string("URL rejected: no scheme"));
    Url url;
    url.scheme = *scheme;
    if (url.scheme == "https")
        url.secure = true;
    else if (url.scheme != "http")
        return tl::make_unexpected(fmt::format("Protocol \"{}\" not supported", url.scheme));

    std::string_view rest = text.substr(separator + 3);
    const std::size_t authority_end = std::min(rest.find('/'), rest.find('?'));
    const std::string_view authority = rest.substr(0, authority_end);
    rest =
        authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
    if (authority.find('@') != std::string_view::npos)
        return tl::make_unexpected(std::string("URL rejected: user names are not supported"));

    std::string_view host = authority;
    std::string_view port;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return tl::make_unexpected(std::string("URL rejected: bad IPv6 address"));
        host = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty() && !after.starts_with(':'))
            return tl::make_unexpected(std::string("URL rejected: bad IPv6 address"));
        port = after.empty() ? after : after.substr(1);
    } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty())
        return tl::make_unexpected(std::string("URL rejected: no host name"));
    for (const char c : host) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F ||
            std::string_view("\"<>\\^`{|}%").find(c) != std::string_view::npos)
            return tl::make_unexpected(std::string("URL rejected: bad host name"));
    }
    unsigned long port_number = url.secure ? 443 : 80;
    if (!port.empty()) {
        port_number = 0;
        for (const char c : port) {
            if (c < '0' || c > '9' || port_number > 65535)
                return tl::make_unexpected(
                    std::string("URL rejected: port number is not between 1 and 65535"));
            port_number = port_number * 10 + static_cast<unsigned long>(c - '0');
        }
        if (port_number == 0 || port_number > 65535)
            return tl::make_unexpected(
                std::string("URL rejected: port number is not between 1 and 65535"));
    }
    url.host = std::string(host);
    url.port = static_cast<INTERNET_PORT>(port_number);
    url.origin = fmt::format("{}://{}", url.scheme, authority);

    const auto question = rest.find('?');
    const std::string_view path = rest.substr(0, question);
    if (!path.starts_with('/'))
        url.path = "/";
    append_url_encoded(url.path, path);
    // As curl does: "." and ".." segments are resolved before the request is sent.
    url.path = remove_dot_segments(url.path);
    if (question != std::string_view::npos)
        append_url_encoded(url.query, rest.substr(question));
    return url;
}

// Where a redirect's Location leads from the URL that answered it.
std::string resolve_reference(const Url &base, std::string_view reference) {
    reference = reference.substr(0, reference.find('#'));
    if (scheme_of(reference))
        return std::string(reference);
    if (reference.starts_with("//"))
        return base.scheme + ":" + std::string(reference);
    if (reference.empty())
        return base.origin + base.path + base.query;
    if (reference.starts_with('?'))
        return base.origin + base.path + std::string(reference);
    const auto question = reference.find('?');
    const std::string_view path = reference.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : reference.substr(question);
    std::string merged;
    if (path.starts_with('/')) {
        merged = std::string(path);
    } else {
        merged = base.path.substr(0, base.path.rfind('/') + 1);
        merged += path;
    }
    return base.origin + remove_dot_segments(merged) + std::string(query);
}

// One header of the response, when it has it.
std::optional<std::wstring> response_header(HINTERNET request, DWORD query) {
    DWORD size = 0;
    if (WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                            &size, WINHTTP_NO_HEADER_INDEX) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return std::nullopt;
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (!WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                             WINHTTP_NO_HEADER_INDEX))
        return std::nullopt;
    value.resize(size / sizeof(wchar_t));
    return value;
}

// The body length that the head declares, when it declares one that counts.
std::optional<std::uint64_t> declared_length(HINTERNET request) {
    // A chunked body's length is in its chunks, whatever a Content-Length beside it says.
    if (const auto coding = response_header(request, WINHTTP_QUERY_TRANSFER_ENCODING)) {
        std::wstring lowered = *coding;
        for (auto &c : lowered)
            c = static_cast<wchar_t>(c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c);
        if (lowered.find(L"chunked") != std::wstring::npos)
            return std::nullopt;
    }
    const auto text = response_header(request, WINHTTP_QUERY_CONTENT_LENGTH);
    if (!text)
        return std::nullopt;
    std::wstring_view digits = *text;
    while (!digits.empty() && (digits.front() == L' ' || digits.front() == L'\t'))
        digits.remove_prefix(1);
    while (!digits.empty() && (digits.back() == L' ' || digits.back() == L'\t'))
        digits.remove_suffix(1);
    if (digits.empty())
        return std::nullopt;
    std::uint64_t length = 0;
    for (const wchar_t c : digits) {
        if (c < L'0' || c > L'9' || length > (UINT64_MAX - 9) / 10)
            return std::nullopt;
        length = length * 10 + static_cast<std::uint64_t>(c - L'0');
    }
    return length;
}

// What WinHTTP's callbacks report for one request. It lives until the request's handle has
// closed: after the caller gives up on a request, a callback or a read into `buffer` may still
// come.
struct RequestState {
    HANDLE completed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD status = 0; // the notification that completed the last operation
    DWORD error = 0;  // its error code, for a failed operation
    DWORD bytes = 0;  // what it counted: bytes available or bytes read
    std::vector<char> buffer = std::vector<char>(read_piece);

    RequestState() = default;
    RequestState(const RequestState &) = delete;
    RequestState &operator=(const RequestState &) = delete;
    ~RequestState() {
        if (completed)
            CloseHandle(completed);
    }
};

void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
    auto *state = reinterpret_cast<RequestState *>(context);
    if (state == nullptr)
        return; // the session's and the connections' own notifications
    switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        state->bytes = *static_cast<DWORD *>(info);
        break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        state->bytes = length;
        break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        state->error = static_cast<WINHTTP_ASYNC_RESULT *>(info)->dwError;
        break;
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
        delete state;
        return;
    default:
        return;
    }
    state->status = status;
    SetEvent(state->completed);
}

// Receives one exchange's final head and its body.
class Receiver {
public:
    virtual ~Receiver() = default;
    // false: the exchange ends before the body.
    virtual bool head(const HttpHead &head) = 0;
    // false: the exchange ends after this chunk.
    virtual bool chunk(std::span<const char> chunk) = 0;
};

enum class Ended { complete, by_head, by_chunk, while_waiting };

} // namespace

struct HttpClient::Impl {
    std::chrono::milliseconds total_timeout{};
    Internet session;
    // The connection handle of the last server asked; WinHTTP keeps its socket alive between
    // requests.
    Internet connection;
    std::string connection_key;

    // One request under way, owning its handle; its state goes with the handle.
    class Request {
    public:
        Request() = default;
        Request(const Request &) = delete;
        Request &operator=(const Request &) = delete;
        ~Request() { close(); }

        DWORD open(HINTERNET connect, const Url &url) {
            const std::wstring target = win32::widen(url.path + url.query);
            DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
            if (url.secure)
                flags |= WINHTTP_FLAG_SECURE;
            handle_ = WinHttpOpenRequest(connect, L"GET", target.c_str(), nullptr,
                                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
            if (!handle_)
                return GetLastError();
            state_ = new RequestState;
            if (!state_->completed) {
                const DWORD error = GetLastError();
                delete state_;
                state_ = nullptr;
                return error;
            }
            DWORD_PTR context = reinterpret_cast<DWORD_PTR>(state_);
            if (!WinHttpSetOption(handle_, WINHTTP_OPTION_CONTEXT_VALUE, &context,
                                  sizeof context)) {
                const DWORD error = GetLastError();
                delete state_;
                state_ = nullptr;
                return error;
            }
            // Redirects are ours to follow (WinHTTP skips 303 and 308); no cookies are kept and
            // no credentials offered: a plain GET, nothing added.
            DWORD disabled = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES |
                             WINHTTP_DISABLE_AUTHENTICATION;
            if (!WinHttpSetOption(handle_, WINHTTP_OPTION_DISABLE_FEATURE, &disabled,
                                  sizeof disabled))
                return GetLastError();
            return 0;
        }

        HINTERNET handle() const { return handle_; }
        RequestState &state() { return *state_; }

        // Each step's own limits; the deadline of the whole exchange is kept by wait().
        void limit_steps(Clock::time_point deadline) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            const int ms = static_cast<int>(std::clamp<long long>(left, 1, INT_MAX));
            WinHttpSetTimeouts(handle_, ms, ms, ms, ms);
        }

        enum class Waited { completed, timed_out, stopped };

        // The one wait for the server: until the operation just started completes, the deadline
        // passes, or a stop is asked for (looked at whenever a slice passes without news).
        Waited wait(Clock::time_point deadline, const std::function<bool()> *stop_requested) {
            const bool stoppable = stop_requested && *stop_requested;
            for (;;) {
                auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
                if (left.count() <= 0)
                    return Waited::timed_out;
                if (stoppable)
                    left = std::min(left, std::chrono::ceil<std::chrono::milliseconds>(stop_poll));
                const DWORD ms =
                    static_cast<DWORD>(std::min<long long>(left.count(), INFINITE - 1));
                if (WaitForSingleObject(state_->completed, ms) == WAIT_OBJECT_0)
                    return Waited::completed;
                if (stoppable && (*stop_requested)())
                    return Waited::stopped;
            }
        }

        // The error of the operation just completed, or 0.
        DWORD completion_error() const {
            return state_->status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR ? state_->error : 0;
        }

        void close() {
            if (!handle_)
                return;
            // From here on the state belongs to the callbacks, which free it when the handle
            // has closed; a read still under way may write into its buffer until then.
            WinHttpCloseHandle(handle_);
            handle_ = nullptr;
            state_ = nullptr;
        }

    private:
        HINTERNET handle_ = nullptr;
        RequestState *state_ = nullptr;
    };

    std::string timeout_text() const {
        return fmt::format("Operation timed out after {} milliseconds", total_timeout.count());
    }

    // The exchange under way: when it must end, and who may stop it while it waits.
    Clock::time_point deadline{};
    const std::function<bool()> *stop_requested = nullptr;

    // Waits for the operation just started on the request: nothing when it went well, else how
    // the exchange ends (a failure at the stage, or a stop asked for while it waited).
    // A failed operation leaves its WinHTTP error code in `code`, when asked for.
    std::optional<tl::expected<Ended, HttpError>> await(Request &request, HttpStage stage,
                                                        DWORD *code = nullptr) {
        switch (request.wait(deadline, stop_requested)) {
        case Request::Waited::timed_out:
            return failure(stage, timeout_text());
        case Request::Waited::stopped:
            return Ended::while_waiting;
        case Request::Waited::completed:
            break;
        }
        if (const DWORD error = request.completion_error()) {
            if (code)
                *code = error;
            return failure(stage, error_text(error));
        }
        return std::nullopt;
    }

    // Opens the request, sends it and waits for its head: nothing when the head is there, else
    // how the exchange ends, with the WinHTTP error code of a failed step in `code`.
    std::optional<tl::expected<Ended, HttpError>> send(Request &request, HINTERNET connect,
                                                       const Url &url, DWORD &code) {
        if (const DWORD error = request.open(connect, url))
            return failure(HttpStage::request, error_text(code = error));
        request.limit_steps(deadline);
        if (!WinHttpSendRequest(request.handle(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                WINHTTP_NO_REQUEST_DATA, 0, 0,
                                reinterpret_cast<DWORD_PTR>(&request.state())))
            return failure(HttpStage::request, error_text(code = GetLastError()));
        if (auto ended = await(request, HttpStage::request, &code))
            return ended;
        if (!WinHttpReceiveResponse(request.handle(), nullptr))
            return failure(HttpStage::request, error_text(code = GetLastError()));
        return await(request, HttpStage::request, &code);
    }

    struct Connected {
        HINTERNET handle;
        // A connection kept alive from an earlier request may be the one used: the server may
        // have closed it meanwhile.
        bool reused;
    };

    tl::expected<Connected, std::string> connect(const Url &url) {
        std::string key = fmt::format("{}|{}|{}", url.secure, url.host, url.port);
        if (connection && key == connection_key)
            return Connected{connection.get(), true};
        connection.reset();
        const std::wstring host = win32::widen(url.host);
        HINTERNET connect = WinHttpConnect(session.get(), host.c_str(), url.port, 0);
        if (!connect)
            return tl::make_unexpected(error_text(GetLastError()));
        connection.reset(connect);
        connection_key = std::move(key);
        return Connected{connect, false};
    }

    // Runs one GET, following redirects, and hands the final head and the body to the receiver.
    // A failure says at which stage it stopped.
    tl::expected<Ended, HttpError> exchange(const std::string &first_url, Receiver &receiver,
                                            const std::function<bool()> *stop = nullptr) {
        deadline = Clock::now() + total_timeout;
        stop_requested = stop;
        std::string url_text = first_url;
        for (int redirects = 0;; ++redirects) {
            auto url = parse_url(url_text);
            if (!url)
                return failure(HttpStage::request, std::move(url.error()));
            auto connect = this->connect(*url);
            if (!connect)
                return failure(HttpStage::request, std::move(connect.error()));

            std::optional<Request> sent;
            for (bool may_retry = connect->reused;;) {
                sent.emplace();
                DWORD code = 0;
                auto ended = send(*sent, connect->handle, *url, code);
                if (!ended)
                    break;
                // A kept-alive connection that the server closed just before it was used again
                // fails before any answer: the request goes once more, on a fresh connection, as
                // libcurl sends it.
                if (may_retry && (code == ERROR_WINHTTP_INVALID_SERVER_RESPONSE ||
                                  code == ERROR_WINHTTP_CONNECTION_ERROR)) {
                    may_retry = false;
                    continue;
                }
                return std::move(*ended);
            }
            Request &request = *sent;

            DWORD status = 0;
            DWORD size = sizeof status;
            if (!WinHttpQueryHeaders(
                    request.handle(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                    WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
                return failure(HttpStage::request, error_text(GetLastError()));

            // A redirect without a Location is the final answer, as any other status is.
            if (is_followed_redirect(static_cast<long>(status))) {
                const auto location = response_header(request.handle(), WINHTTP_QUERY_LOCATION);
                std::optional<std::string> target;
                if (location)
                    target = win32::narrow(*location);
                if (target && !target->empty()) {
                    if (redirects == max_redirects)
                        return failure(
                            HttpStage::request,
                            fmt::format("Maximum ({}) redirects followed", max_redirects));
                    url_text = resolve_reference(*url, *target);
                    continue;
                }
            }

            HttpHead head;
            head.status = static_cast<long>(status);
            head.content_length = declared_length(request.handle());
            if (!receiver.head(head))
                return Ended::by_head;
            return read_body(request, head, receiver);
        }
    }

    tl::expected<Ended, HttpError> read_body(Request &request, const HttpHead &head,
                                             Receiver &receiver) {
        RequestState &state = request.state();
        std::uint64_t received = 0;
        for (;;) {
            if (!WinHttpQueryDataAvailable(request.handle(), nullptr))
                return failure(HttpStage::body, error_text(GetLastError()));
            if (auto ended = await(request, HttpStage::body))
                return std::move(*ended);
            if (state.bytes == 0)
                break;
            const DWORD piece = std::min<DWORD>(state.bytes, read_piece);
            if (!WinHttpReadData(request.handle(), state.buffer.data(), piece, nullptr))
                return failure(HttpStage::body, error_text(GetLastError()));
            if (auto ended = await(request, HttpStage::body))
                return std::move(*ended);
            if (state.bytes == 0)
                break;
            received += state.bytes;
            if (!receiver.chunk(std::span<const char>(state.buffer.data(), state.bytes)))
                return Ended::by_chunk;
        }
        // WinHTTP reports a body cut short of its declared length as a clean end.
        if (head.content_length && received < *head.content_length)
            return failure(HttpStage::body,
                           fmt::format("transfer closed with {} bytes remaining to read",
                                       *head.content_length - received));
        return Ended::complete;
    }
};

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::HttpClient(HttpClient &&) noexcept = default;
HttpClient &HttpClient::operator=(HttpClient &&) noexcept = default;
HttpClient::~HttpClient() = default;

// WinHTTP keeps nothing process-wide that a session would wait for.
void HttpClient::prepare() {}

support::Result<HttpClient> HttpClient::create(std::chrono::milliseconds total_timeout) {
    auto impl = std::make_unique<Impl>();
    impl->total_timeout = total_timeout;
    // No user agent: the request carries no header beyond the client's own.
    impl->session.reset(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                                    WINHTTP_FLAG_ASYNC));
    if (!impl->session)
        return support::fail_text(error_text(GetLastError()));
    if (WinHttpSetStatusCallback(impl->session.get(), &on_status,
                                 WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS |
                                     WINHTTP_CALLBACK_FLAG_HANDLES,
                                 0) == WINHTTP_INVALID_STATUS_CALLBACK)
        return support::fail_text(error_text(GetLastError()));
    return HttpClient(std::move(impl));
}

tl::expected<HttpBody, HttpError> HttpClient::get(const std::string &url,
                                                  std::uint64_t max_body_bytes) {
    class WholeBody : public Receiver {
    public:
        explicit WholeBody(std::uint64_t limit) : limit_(limit) {}
        bool head(const HttpHead &head) override {
            status = head.status;
            // A body outside 2xx is not read.
            if (!is_success(head.status))
                return false;
            if (head.content_length) {
                if (*head.content_length > limit_)
                    return refuse(fmt::format("the response declares {} bytes, more than the "
                                              "limit of {} bytes",
                                              *head.content_length, limit_));
                return reserve(*head.content_length);
            }
            return true;
        }
        bool chunk(std::span<const char> chunk) override {
            if (chunk.size() > limit_ - body.size())
                return refuse(
                    fmt::format("the response body passed the limit of {} bytes", limit_));
            // Grown in steps that never pass the limit, so the last step is the limit itself.
            if (body.size() + chunk.size() > body.capacity() &&
                !reserve(std::min<std::uint64_t>(
                    limit_,
                    std::max<std::uint64_t>(2 * body.capacity(), body.size() + chunk.size()))))
                return false;
            body.append(chunk.data(), chunk.size());
            return true;
        }
        long status = 0;
        std::string body;
        std::optional<std::string> refusal; // why the body was refused

    private:
        bool refuse(std::string reason) {
            refusal = std::move(reason);
            return false;
        }
        // Running out of memory is the request's failure, never an exception through WinHTTP.
        bool reserve(std::uint64_t size) {
            try {
                if (size <= body.max_size()) {
                    body.reserve(static_cast<std::size_t>(size));
                    return true;
                }
            } catch (const std::bad_alloc &) {
            }
            return refuse(fmt::format("not enough memory for a response body of {} bytes", size));
        }
        std::uint64_t limit_;
    } receiver(max_body_bytes);
    auto done = impl_->exchange(url, receiver);
    if (!done)
        return tl::make_unexpected(std::move(done.error()));
    if (receiver.refusal)
        return failure(HttpStage::request, std::move(*receiver.refusal));
    return HttpBody{receiver.status, std::move(receiver.body)};
}

tl::expected<StreamEnd, HttpError>
HttpClient::stream(const std::string &url, const std::function<bool(const HttpHead &)> &on_head,
                   const std::function<bool(std::span<const char>)> &on_chunk,
                   const std::function<bool()> &stop_requested) {
    class Forward : public Receiver {
    public:
        Forward(const std::function<bool(const HttpHead &)> &on_head,
                const std::function<bool(std::span<const char>)> &on_chunk)
            : on_head_(on_head), on_chunk_(on_chunk) {}
        bool head(const HttpHead &head) override { return on_head_(head); }
        bool chunk(std::span<const char> chunk) override { return on_chunk_(chunk); }

    private:
        const std::function<bool(const HttpHead &)> &on_head_;
        const std::function<bool(std::span<const char>)> &on_chunk_;
    } receiver(on_head, on_chunk);
    auto done = impl_->exchange(url, receiver, &stop_requested);
    if (!done)
        return tl::make_unexpected(std::move(done.error()));
    switch (*done) {
    case Ended::by_head:
        return StreamEnd::stopped_by_head;
    case Ended::by_chunk:
        return StreamEnd::stopped_by_chunk;
    case Ended::while_waiting:
        return StreamEnd::stopped_while_waiting;
    case Ended::complete:
        break;
    }
    return StreamEnd::complete;
}

} // namespace platform
