#include "shell/command_table.hpp"

#include <exception>
#include <memory>
#include <string_view>

#include "distribution/news.hpp"
#include "launch/commands.hpp"
#include "shell/launcher_dir.hpp"
#include "support/command_args.hpp"
#include "support/json_write.hpp"
#include "update/commands.hpp"

namespace shell {
namespace {

using Body = support::Result<std::string> (*)(const nlohmann::json &, support::CommandContext &);

// The last line of defence: a body that throws still answers its call, with the text.
support::Result<std::string> run_guarded(Body body, const nlohmann::json &args,
                                         support::CommandContext &context) {
    try {
        return body(args, context);
    } catch (const std::exception &error) {
        return support::fail_text(error.what());
    }
}

struct TaskCommand {
    std::string_view name;
    Body body;
    bool takes_args; // reads the page's "args" member
};

constexpr TaskCommand task_commands[] = {
    {"check_for_updates", &update::check_for_updates, false},
    {"repair_check", &update::repair_check, true},
    {"download_updates", &update::download_updates, true},
    {"fetch_articles", &distribution::fetch_articles, false},
    {"launch_game", &launch::launch_game, false},
};

support::Result<std::string> cancel_download(support::CommandContext &context) {
    context.cancel_flag.flag->exchange(true, std::memory_order_seq_cst);
    return std::string("null");
}

support::Result<std::string> install_dir(support::CommandContext &context) {
    const auto dir = context.launcher_dir ? context.launcher_dir() : resolve_launcher_dir();
    if (!dir) {
        return tl::make_unexpected(dir.error());
    }
    const auto text = install_dir_text(*dir);
    if (!text) {
        return tl::make_unexpected(text.error());
    }
    return support::json::quoted(*text);
}

void spawn_task(const TaskCommand &command, IncomingCall &call, ShellRuntime &runtime) {
    // Only the referenced parts outlive the call; the runtime record itself may not.
    auto *context = &runtime.context;
    auto *main_thread = &runtime.main_thread;
    runtime.tasks.spawn([command, context, main_thread, args = std::move(call.args),
                         answer = std::move(call.answer)]() mutable {
        support::Result<std::string> result;
        try {
            if (command.takes_args) {
                const auto taken = support::take_argument(args, command.name, "args");
                result = taken ? run_guarded(command.body, **taken, *context)
                               : support::Result<std::string>(tl::make_unexpected(taken.error()));
            } else {
                static const nlohmann::json none;
                result = run_guarded(command.body, none, *context);
            }
        } catch (const std::exception &error) {
            result = support::fail_text(error.what());
        }
        main_thread->post([answer = std::move(answer), result = std::move(result)]() mutable {
            answer(std::move(result));
        });
    });
}

} // namespace

bool dispatch_command(IncomingCall &call, ShellRuntime &runtime) {
    const std::string_view name = call.command;
    if (name == "cancel_download") {
        call.answer(cancel_download(runtime.context));
        return true;
    }
    if (name == "get_install_dir") {
        support::Result<std::string> result;
        try {
            result = install_dir(runtime.context);
        } catch (const std::exception &error) {
            result = support::fail_text(error.what());
        }
        call.answer(std::move(result));
        return true;
    }
    for (const auto &command : task_commands) {
        if (name == command.name) {
            spawn_task(command, call, runtime);
            return true;
        }
    }
    return false;
}

} // namespace shell
