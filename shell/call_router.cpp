#include "shell/call_router.hpp"

#include <optional>
#include <string_view>

#include "shell/permissions.hpp"
#include "support/command_args.hpp"

namespace shell {
namespace {

// A string member of a framework operation's arguments.
support::Result<std::string> take_text(const nlohmann::json &args, std::string_view command,
                                       std::string_view key) {
    const auto taken = support::take_argument(args, command, key);
    if (!taken) {
        return tl::make_unexpected(taken.error());
    }
    if (!(*taken)->is_string()) {
        return support::fail_text(
            support::invalid_argument_text(command, key, "expected a string"));
    }
    return (*taken)->get<std::string>();
}

support::Result<std::string> as_answer(const support::Result<> &done) {
    if (!done) {
        return tl::make_unexpected(done.error());
    }
    return std::string("null");
}

// The framework's own operations that this build provides; nullopt for any other key.
std::optional<support::Result<std::string>> run_framework_operation(const IncomingCall &call,
                                                                    ShellRuntime &runtime) {
    const std::string_view key = call.command;
    auto &framework = runtime.framework;
    if (key == "window.center")
        return as_answer(framework.center_window());
    if (key == "window.minimize")
        return as_answer(framework.minimize_window());
    if (key == "window.close")
        return as_answer(framework.close_window());
    if (key == "window.start_dragging")
        return as_answer(framework.start_dragging());
    if (key == "window.toggle_maximize")
        return as_answer(framework.toggle_maximize());
    if (key == "event.listen" || key == "event.unlisten") {
        const auto event = take_text(call.args, key, "event");
        if (!event) {
            return tl::make_unexpected(event.error());
        }
        return as_answer(key == "event.listen" ? framework.listen(*event)
                                               : framework.unlisten(*event));
    }
    if (key == "opener.open_url") {
        const auto url = take_text(call.args, key, "url");
        if (!url) {
            return tl::make_unexpected(url.error());
        }
        if (!runtime.permissions.opener_allows(*url)) {
            return support::fail("the link opener may not open `{}`: not in its allowed scope",
                                 *url);
        }
        return as_answer(framework.open_url(*url));
    }
    return std::nullopt;
}

} // namespace

void handle_call(IncomingCall call, ShellRuntime &runtime) {
    // Nothing of a refused call runs: not the table, not the framework.
    if (auto allowed = runtime.permissions.check(call.command, call.window_label, call.page_url);
        !allowed) {
        call.answer(tl::make_unexpected(std::move(allowed.error())));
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
