#pragma once

#include <cstddef>

#include "support/result.hpp"

namespace platform {

// What the operator of a headless tool asks for by signal, and the wait of its main loop.
// Installed first thing, before anything that takes a moment: a stop request (SIGINT, SIGTERM)
// removes the staged files in hand and ends the process at once with status 128 + the signal's
// number; a cancel request (SIGUSR1) is kept for the loop. Writing to a closed output stream is an
// error, not a signal.
class OperatorSignals {
public:
    static support::Result<> install();
    // Any thread: the loop's wait returns.
    static void wake();
    // Main thread: waits until woken or asked to cancel; how many cancel requests came since the
    // last return.
    static support::Result<std::size_t> wait();
};

} // namespace platform
