/*
 * Holds the seven commands a page may call by name and runs them. dispatch_command finds a command
 * by its exact name. An at_once command runs on the calling main thread and is answered before
 * dispatch_command returns. An as_task command has the call's arguments and answer moved into a
 * task in the task runtime, which posts its answer back to the main thread. run takes the "args"
 * member only for commands that declare it, so a bad argument is answered with an error and the
 * body never runs.
 */
#include "shell/command_table.hpp"

#include <exception>
#include <new>
#include <string_view>

#include "distribution/news.hpp"
#include "launch/launch_game.hpp"
#include "shell/launcher_dir.hpp"
#include "support/command_args.hpp"
#include "support/json_write.hpp"
#include "update/download_engine.hpp"
#include "update/repair_check.hpp"
#include "update/update_check.hpp"

namespace shell {
namespace {

// The page's "args" member for a command that takes it, null for one that takes none.
using Body = support::Result<std::string> (*)(const nlohmann::json &args,
                                              support::CommandContext &context);

// at_once bodies run inside dispatch_command on the main thread; as_task bodies run in
// runtime.tasks.
enum class Runs { at_once, as_task };

struct Command {
    std::string_view name;
    Body body;
    Runs runs;
    bool takes_args; // the page's "args" member, taken before the body runs
};

support::Result<std::string> cancel_download(const nlohmann::json &,
                                             support::CommandContext &context) {
    // Only raises the shared cancel flag and answers JSON null at once; it waits for nothing to
    // stop.
    context.cancel_flag.flag->exchange(true, std::memory_order_seq_cst);
    return std::string("null");
}

support::Result<std::string> get_install_dir(const nlohmann::json &,
                                             support::CommandContext &context) {
    // A context that supplies its own launcher_dir function takes the place of the default
    // resolution.
    const auto dir = context.launcher_dir ? context.launcher_dir() : resolve_launcher_dir();
    if (!dir) {
        return support::fail_text(std::move(dir.error()));
    }
    const auto text = install_dir_text(*dir);
    if (!text) {
        return support::fail_text(std::move(text.error()));
    }
    // Every answer is JSON text, so the folder is answered as a quoted JSON string.
    return support::json::quoted(*text);
}

// Names are compared exactly and the first matching row wins.
constexpr Command commands[] = {
    {"check_for_updates", &update::check_for_updates, Runs::as_task, false},
    {"repair_check", &update::repair_check, Runs::as_task, true},
    {"download_updates", &update::download_updates, Runs::as_task, true},
    {"fetch_articles", &distribution::fetch_articles, Runs::as_task, false},
    {"launch_game", &launch::launch_game, Runs::as_task, false},
    {"get_install_dir", &get_install_dir, Runs::at_once, false},
    {"cancel_download", &cancel_download, Runs::at_once, false},
};

// An argument that cannot be taken answers the call without running the body.
support::Result<std::string> run(const Command &command, const nlohmann::json &call,
                                 support::CommandContext &context) {
    // One shared JSON null, handed to every body that takes no arguments.
    static const nlohmann::json none;
    if (!command.takes_args) {
        return command.body(none, context);
    }
    const auto args = support::take_argument(call, command.name, "args");
    if (!args) {
        return support::fail_text(std::move(args.error()));
    }
    return command.body(**args, context);
}

void spawn_task(const Command &command, IncomingCall &call, ShellRuntime &runtime) {
    // Only the referenced parts outlive the call; the runtime record itself may not.
    auto *context = &runtime.context;
    auto *main_thread = &runtime.main_thread;
    // The call's args and answer are moved into the task; the call can no longer answer, and
    // dispatch_command returns right after.
    runtime.tasks.spawn([&command, context, main_thread, args = std::move(call.args),
                         answer = std::move(call.answer)]() mutable {
        support::Result<std::string> result;
        // The task's one guard: a body that throws still answers its call, with the text.
        try {
            result = run(command, args, *context);
        } catch (const std::bad_alloc &) {
            result = support::fail("Not enough memory to run {}", command.name);
        } catch (const std::exception &error) {
            result = support::fail_text(error.what());
        }
        // The result is posted rather than answered here, because answers are given on the main
        // thread.
        main_thread->post([answer = std::move(answer), result = std::move(result)]() mutable {
            answer(std::move(result));
        });
    });
}

} // namespace

bool dispatch_command(IncomingCall &call, ShellRuntime &runtime) {
    for (const Command &command : commands) {
        if (call.command != command.name) {
            continue;
        }
        if (command.runs == Runs::at_once) {
            // Answered before dispatch_command returns true.
            call.answer(run(command, call.args, runtime.context));
        } else {
            spawn_task(command, call, runtime);
        }
        return true;
    }
    return false;
}

} // namespace shell
