#pragma once

#include <string>
#include <thread>

#include <httplib.h>

namespace testing_support {

// An in-process HTTP server on 127.0.0.1 with a port of its own. Add routes through server()
// before start(); stop and join happen in the destructor.
class LoopbackServer {
public:
    LoopbackServer() {
        // Small answers go out at once instead of waiting for the client's delayed ACK, and a
        // connection that a client leaves open (Wine's WinHTTP keeps them after the client is
        // gone) holds up stop() for one second at most.
        server_.set_tcp_nodelay(true);
        server_.set_keep_alive_timeout(1);
    }
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;
    ~LoopbackServer() { stop(); }

    httplib::Server &server() { return server_; }

    void start() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() does nothing until the loop runs, so wait for it before anyone may stop.
        while (!server_.is_running())
            std::this_thread::yield();
    }

    void stop() {
        server_.stop();
        if (thread_.joinable())
            thread_.join();
    }

    int port() const { return port_; }
    // The base URL, ending with "/".
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

} // namespace testing_support
