#pragma once

#include <cstddef>

#include "support/result.hpp"

namespace platform {

// What the operator of a headless tool asks for, and the wait of its main loop. Installed first
// thing, before anything that takes a moment: a stop request removes the staged files in hand and
// ends the process at once; a cancel request is kept for the loop. Elsewhere a stop is SIGINT or
// SIGTERM (status 128 + the signal's number), a cancel SIGUSR1, and writing to a closed output
// stream is an error, not a signal. On Windows a stop is a console control event (Ctrl+C,
// Ctrl+Break, the console's close) or the named event "Local\launcher-invoke-stop-PID" (status
// 0xC000013A, as Ctrl+C gives), a cancel the named event "Local\launcher-invoke-cancel-PID".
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
