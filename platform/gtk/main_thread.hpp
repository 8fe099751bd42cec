#pragma once

#include "platform/main_thread.hpp"

namespace platform::gtk {

// The main thread of the GTK loop; post works before the loop runs too.
MainThread &main_thread();

// Ends the process at once with the status: nothing is torn down, running tasks included.
[[noreturn]] void exit_process(int status);

} // namespace platform::gtk
