#pragma once

#include "platform/framework_operations.hpp"
#include "support/command_context.hpp"

namespace platform::gtk {

// Events to every page of the window, delivered in emit order; dropped while no page exists.
support::EventSink &event_sink();
// The window operations of the one window.
FrameworkOperations &framework_operations();

} // namespace platform::gtk
