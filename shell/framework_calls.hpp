#pragma once

#include <optional>
#include <string>

#include "shell/command_table.hpp"
#include "support/result.hpp"

namespace shell {

// Main thread, after the permission check. The framework's operation of the call's key as this
// build answers it (compact JSON, or the error text); nothing for a key that it does not provide.
// The window-less ones (application information, events, paths) are answered here for every
// backend; the window's own go to the framework's operations.
std::optional<support::Result<std::string>> run_framework_operation(const IncomingCall &call,
                                                                    ShellRuntime &runtime);

} // namespace shell
