#include "tests/support/raw_servers.hpp"

#include <winsock2.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace testing_support {
namespace {

// Winsock is counted: every start has its own cleanup.
struct Winsock {
    Winsock() {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
            ADD_FAILURE() << "no Winsock";
    }
    ~Winsock() { WSACleanup(); }
};

// A listening socket on 127.0.0.1 with a port of its own.
SOCKET listen_on_loopback(int &port) {
    const SOCKET fd = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (fd == INVALID_SOCKET || ::bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        ADD_FAILURE() << "could not listen";
    port = ntohs(address.sin_port);
    return fd;
}

std::string loopback_url(int port) {
    return "http://127.0.0.1:" + std::to_string(port) + "/";
}

// Reads one request's head; false when the connection ended first.
bool read_request(SOCKET connection) {
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
        const int got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        request.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

} // namespace

struct SilentListener::Impl {
    Winsock winsock;
    SOCKET fd = INVALID_SOCKET;
    int port = 0;
};

SilentListener::SilentListener() : impl_(std::make_unique<Impl>()) {
    impl_->fd = listen_on_loopback(impl_->port);
}
SilentListener::~SilentListener() {
    ::closesocket(impl_->fd);
}
std::string SilentListener::url() const {
    return loopback_url(impl_->port);
}

struct CannedServer::Impl {
    Winsock winsock;
    std::string response;
    SOCKET fd = INVALID_SOCKET;
    int port = 0;
    std::thread thread;
};

CannedServer::CannedServer(std::string response) : impl_(std::make_unique<Impl>()) {
    impl_->response = std::move(response);
    impl_->fd = listen_on_loopback(impl_->port);
    impl_->thread = std::thread([impl = impl_.get()] {
        const SOCKET connection = ::accept(impl->fd, nullptr, nullptr);
        if (connection == INVALID_SOCKET)
            return;
        read_request(connection);
        ::send(connection, impl->response.data(), static_cast<int>(impl->response.size()), 0);
        ::shutdown(connection, SD_SEND);
        ::closesocket(connection);
    });
}
CannedServer::~CannedServer() {
    // Closing the socket is what wakes a waiting accept() here.
    ::closesocket(impl_->fd);
    impl_->thread.join();
}
std::string CannedServer::url() const {
    return loopback_url(impl_->port);
}

struct DroppingServer::Impl {
    Winsock winsock;
    std::string response;
    SOCKET fd = INVALID_SOCKET;
    int port = 0;
    std::atomic<SOCKET> connection{INVALID_SOCKET};
    std::atomic<int> accepted{0};
    std::atomic<bool> stopping{false};
    std::thread thread;
};

DroppingServer::DroppingServer(std::string response) : impl_(std::make_unique<Impl>()) {
    impl_->response = std::move(response);
    impl_->fd = listen_on_loopback(impl_->port);
    impl_->thread = std::thread([impl = impl_.get()] {
        for (;;) {
            const SOCKET connection = ::accept(impl->fd, nullptr, nullptr);
            if (connection == INVALID_SOCKET)
                return;
            impl->connection = connection;
            ++impl->accepted;
            if (!impl->stopping && read_request(connection)) {
                ::send(connection, impl->response.data(), static_cast<int>(impl->response.size()),
                       0);
                read_request(connection);
            }
            // Whoever takes it from `connection` closes it: this thread or the destructor.
            if (impl->connection.exchange(INVALID_SOCKET) == connection) {
                ::shutdown(connection, SD_SEND);
                ::closesocket(connection);
            }
        }
    });
}
DroppingServer::~DroppingServer() {
    impl_->stopping = true;
    // A client may keep its connection open past its own end (Wine's WinHTTP keeps it 30 s):
    // the server does not wait for it. Only closing a socket wakes a wait on it here.
    if (const SOCKET connection = impl_->connection.exchange(INVALID_SOCKET);
        connection != INVALID_SOCKET)
        ::closesocket(connection);
    ::closesocket(impl_->fd);
    impl_->thread.join();
}
std::string DroppingServer::url() const {
    return loopback_url(impl_->port);
}
int DroppingServer::connections() const {
    return impl_->accepted;
}

} // namespace testing_support
