#pragma once

#include <cstddef>
#include <functional>

#include "support/result.hpp"

namespace platform {

// Runs the body on a new thread of its own, with the given stack size and name, and waits until it
// ends. Fails with the system's text when the thread cannot be made.
support::Result<> run_on_own_thread(std::size_t stack_size, const char *name,
                                    const std::function<void()> &body);

} // namespace platform
