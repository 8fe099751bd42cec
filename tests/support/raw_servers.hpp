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

} // namespace testing_support
