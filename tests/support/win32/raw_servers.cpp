#include "tests/support/raw_servers.hpp"

#include <winsock2.h>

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
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const int got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, static_cast<std::size_t>(got));
        }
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

} // namespace testing_support
