#pragma once

#include <memory>
#include <string>

namespace testing_support {

// A socket on 127.0.0.1 that listens but never accepts: the system completes the connection,
// nobody answers.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    std::string url() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Answers one connection on 127.0.0.1 with fixed bytes, for responses the test server cannot
// make, then closes it.
class CannedServer {
public:
    explicit CannedServer(std::string response);
    ~CannedServer();
    std::string url() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// On 127.0.0.1, answers the first request of each connection with fixed bytes that keep the
// connection open, then reads its next request and closes it without a word: a server that ends
// an idle kept-alive connection just as the client uses it again.
class DroppingServer {
public:
    explicit DroppingServer(std::string response);
    ~DroppingServer();
    std::string url() const;
    // Connections accepted so far.
    int connections() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace testing_support
