#pragma once

#include <string>

#include "platform/gtk/app.hpp"

namespace platform::gtk {

// The link opener: with click interception, its script sends link clicks that would open a new
// window (or carry Ctrl/Shift) to "opener.open_url".
Plugin opener_plugin(bool click_interception);

// The framework's own page script: the events hub and the drag regions.
std::string framework_page_script();

} // namespace platform::gtk
