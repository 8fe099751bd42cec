#pragma once

#include <functional>

namespace platform {

// Runs work on the main thread, later, in the order posted. post is safe from any thread.
class MainThread {
public:
    virtual ~MainThread() = default;
    virtual void post(std::function<void()> work) = 0;
};

} // namespace platform
