#pragma once

#include "shell/command_table.hpp"

namespace shell {

// Main thread. The permission check, then a framework operation or dispatch_command; every call is
// answered exactly once (a refused or unknown one at once).
void handle_call(IncomingCall call, ShellRuntime &runtime);

} // namespace shell
