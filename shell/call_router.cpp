#include "shell/call_router.hpp"

#include <string>

#include "shell/framework_calls.hpp"
#include "shell/permissions.hpp"

namespace shell {

void handle_call(IncomingCall call, ShellRuntime &runtime) {
    // Nothing of a refused call runs: not the table, not the framework.
    if (auto allowed = runtime.permissions.check(call.command, call.window_label, call.page_url);
        !allowed) {
        call.answer(support::fail_text(std::move(allowed.error())));
        return;
    }
    // Command keys of the framework carry their family ("window.center"); the table's never do.
    if (call.command.find('.') != std::string::npos) {
        auto result = run_framework_operation(call, runtime);
        if (!result) {
            result = support::fail("`{}` is not available in this build", call.command);
        }
        call.answer(std::move(*result));
        return;
    }
    if (!dispatch_command(call, runtime)) {
        call.answer(support::fail("command `{}` not found", call.command));
    }
}

} // namespace shell
