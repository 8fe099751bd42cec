#pragma once

#include <string>

#include "support/result.hpp"

namespace platform {

// The framework's own operations that the page may call (after the permission check). Main
// thread only. A backend without a window answers them with an error of its own.
class FrameworkOperations {
public:
    virtual ~FrameworkOperations() = default;
    virtual support::Result<> center_window() = 0;
    virtual support::Result<> minimize_window() = 0;
    virtual support::Result<> close_window() = 0;
    virtual support::Result<> start_dragging() = 0;
    virtual support::Result<> toggle_maximize() = 0;
    // Opens an address in the system's handler; the caller has checked the opener's scope.
    virtual support::Result<> open_url(const std::string &url) = 0;
    virtual support::Result<> listen(const std::string &event) = 0;
    virtual support::Result<> unlisten(const std::string &event) = 0;
};

} // namespace platform
