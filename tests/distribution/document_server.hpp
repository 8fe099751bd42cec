#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "tests/support/loopback_server.hpp"

namespace testing_support {

// A loopback server that answers one document path the way a test sets it: a status and a
// body, a redirect to it, a head that never comes in time, a body that stalls, or a body that
// never ends (without a declared length, or declaring a terabyte).
class DocumentServer {
public:
    enum class Mode { answer, stall_head, stall_body, endless, declares_terabyte };

    explicit DocumentServer(const std::string &document) {
        auto &s = server_.server();
        // A client busy with a large body may read nothing for a while on a loaded machine.
        s.set_write_timeout(60, 0);
        s.Get("/" + document, [this](const httplib::Request &, httplib::Response &res) {
            std::unique_lock lock(mutex_);
            const Mode mode = mode_;
            if (mode == Mode::stall_head) {
                released_.wait_for(lock, std::chrono::seconds(10),
                                   [this] { return released_flag_; });
                res.status = 500;
                return;
            }
            res.status = status_;
            if (mode == Mode::endless || mode == Mode::declares_terabyte) {
                const auto send = [this](httplib::DataSink &sink) {
                    const std::string chunk(64 * 1024, 'x');
                    while (sink.is_writable() && sink.write(chunk.data(), chunk.size()))
                        sent_ += chunk.size();
                    return false;
                };
                if (mode == Mode::endless) {
                    res.set_chunked_content_provider(
                        "application/octet-stream",
                        [send](std::size_t, httplib::DataSink &sink) { return send(sink); });
                } else {
                    res.set_content_provider(
                        1ull << 40, "application/octet-stream",
                        [send](std::size_t, std::size_t, httplib::DataSink &sink) {
                            return send(sink);
                        });
                }
                return;
            }
            if (mode == Mode::stall_body) {
                res.set_content_provider(
                    1000, "application/octet-stream",
                    [this](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                        if (offset > 0)
                            return false;
                        sink.write("0123456789abcdef", 16);
                        std::unique_lock wait(mutex_);
                        released_.wait_for(wait, std::chrono::seconds(10),
                                           [this] { return released_flag_; });
                        return false;
                    });
                return;
            }
            if (!body_.empty() || status_ != 204)
                res.set_content(body_, "application/octet-stream");
        });
        s.Get("/moved/" + document, [document](const httplib::Request &, httplib::Response &res) {
            res.set_redirect("/" + document);
        });
        server_.start();
    }
    ~DocumentServer() {
        {
            std::lock_guard lock(mutex_);
            released_flag_ = true;
        }
        released_.notify_all();
        server_.stop();
    }

    void answer(int status, std::string body) {
        std::lock_guard lock(mutex_);
        mode_ = Mode::answer;
        status_ = status;
        body_ = std::move(body);
    }
    void misbehave(Mode mode) {
        std::lock_guard lock(mutex_);
        mode_ = mode;
        status_ = 200;
    }

    std::string url() const { return server_.url(); }
    // Body bytes the endless modes have handed to the connection so far.
    std::uint64_t sent() const { return sent_; }

private:
    LoopbackServer server_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool released_flag_ = false;
    Mode mode_ = Mode::answer;
    int status_ = 200;
    std::string body_;
    std::atomic<std::uint64_t> sent_{0};
};

} // namespace testing_support
