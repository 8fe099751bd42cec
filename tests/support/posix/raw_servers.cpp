#include "tests/support/raw_servers.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace testing_support {
namespace {

// A listening socket on 127.0.0.1 with a port of its own.
int listen_on_loopback(int &port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed address has port 0, so the system picks a free port, which getsockname reads
    // back; the backlog is 4.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        ADD_FAILURE() << "could not listen";
    port = ntohs(address.sin_port);
    return fd;
}

std::string loopback_url(int port) {
    return "http://127.0.0.1:" + std::to_string(port) + "/";
}

// Reads one request's head; false when the connection ended first.
bool read_request(int connection) {
    std::string request;
    char buffer[1024];
    // Reads until the blank line ending the head and never reads a body; a closed peer or an error
    // gives false.
    while (request.find("\r\n\r\n") == std::string::npos) {
        const auto got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        request.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

} // namespace

struct SilentListener::Impl {
    int fd = -1;
    int port = 0;
};

SilentListener::SilentListener() : impl_(std::make_unique<Impl>()) {
    impl_->fd = listen_on_loopback(impl_->port);
}
SilentListener::~SilentListener() {
    ::close(impl_->fd);
}
std::string SilentListener::url() const {
    return loopback_url(impl_->port);
}

struct CannedServer::Impl {
    std::string response;
    int fd = -1;
    int port = 0;
    std::thread thread;
};

CannedServer::CannedServer(std::string response) : impl_(std::make_unique<Impl>()) {
    impl_->response = std::move(response);
    impl_->fd = listen_on_loopback(impl_->port);
    // The thread keeps the raw Impl pointer; the destructor joins it before impl_ is freed.
    impl_->thread = std::thread([impl = impl_.get()] {
        const int connection = ::accept(impl->fd, nullptr, nullptr);
        if (connection < 0)
            return;
        // The request is not inspected: the canned bytes go out whatever was asked, and
        // MSG_NOSIGNAL makes a closed peer an error instead of SIGPIPE.
        read_request(connection);
        ::send(connection, impl->response.data(), impl->response.size(), MSG_NOSIGNAL);
        ::close(connection);
    });
}
CannedServer::~CannedServer() {
    ::shutdown(impl_->fd, SHUT_RDWR);
    impl_->thread.join();
    ::close(impl_->fd);
}
std::string CannedServer::url() const {
    return loopback_url(impl_->port);
}

struct DroppingServer::Impl {
    std::string response;
    int fd = -1;
    int port = 0;
    std::mutex mutex;
    int connection = -1; // the one being served, under the mutex
    std::atomic<int> accepted{0};
    std::atomic<bool> stopping{false};
    std::thread thread;
};

DroppingServer::DroppingServer(std::string response) : impl_(std::make_unique<Impl>()) {
    impl_->response = std::move(response);
    impl_->fd = listen_on_loopback(impl_->port);
    impl_->thread = std::thread([impl = impl_.get()] {
        for (;;) {
            const int connection = ::accept(impl->fd, nullptr, nullptr);
            if (connection < 0)
                return;
            {
                std::lock_guard lock(impl->mutex);
                // Published under the mutex so the destructor can cut the connection being served.
                impl->connection = connection;
            }
            // Counted before serving, so connections() includes ones accepted while stopping.
            ++impl->accepted;
            // The second read_request waits until the client closes or sends another head; only
            // then is the connection closed and the next one accepted.
            if (!impl->stopping && read_request(connection)) {
                ::send(connection, impl->response.data(), impl->response.size(), MSG_NOSIGNAL);
                read_request(connection);
            }
            {
                std::lock_guard lock(impl->mutex);
                impl->connection = -1;
            }
            ::close(connection);
        }
    });
}
DroppingServer::~DroppingServer() {
    // Set first, so a connection accepted from now on is closed unanswered.
    impl_->stopping = true;
    // A client may keep its connection open past its own end: the server does not wait for it.
    {
        std::lock_guard lock(impl_->mutex);
        // Cutting the served connection ends the thread's blocking recv, so it returns to accept,
        // which the listener shutdown below then ends.
        if (impl_->connection >= 0)
            ::shutdown(impl_->connection, SHUT_RDWR);
    }
    ::shutdown(impl_->fd, SHUT_RDWR);
    impl_->thread.join();
    ::close(impl_->fd);
}
std::string DroppingServer::url() const {
    return loopback_url(impl_->port);
}
int DroppingServer::connections() const {
    return impl_->accepted;
}

} // namespace testing_support
