// launcher-invoke: runs one command headless, as a call from a window of the product, through the
// same permission check and command table, and prints its events and its answer.
//
//   launcher-invoke [--window LABEL] [--origin URL] COMMAND [CALL_JSON|@PATH|-]

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/command_line.hpp"
#include "platform/file.hpp"
#include "platform/framework_operations.hpp"
#include "platform/http_client.hpp"
#include "platform/main_thread.hpp"
#include "platform/operator_signals.hpp"
#include "platform/path_text.hpp"
#include "platform/process_memory.hpp"
#include "platform/task_runtime.hpp"
#include "shell/call_router.hpp"
#include "shell/identity.hpp"
#include "shell/launcher_dir.hpp"
#include "shell/permissions.hpp"
#include "support/command_context.hpp"
#include "support/json_write.hpp"
#include "support/settings.hpp"

namespace {

[[noreturn]] void finish(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    // No destructors: running tasks may still hold what they would tear down. So a download in
    // hand leaves no staged file behind, its file goes first.
    platform::remove_staged_files();
    std::_Exit(status);
}

class LoopMainThread : public platform::MainThread {
public:
    void post(std::function<void()> work) override {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(work));
        }
        platform::OperatorSignals::wake();
    }

    void run_pending() {
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard lock(mutex_);
                if (queue_.empty())
                    return;
                work = std::move(queue_.front());
                queue_.pop_front();
            }
            work();
        }
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
};

// One line per event, in emit order, whole lines even when tasks emit at once.
class PrintingEvents : public support::EventSink {
public:
    support::Result<> emit(std::string_view event, std::string payload_json) override {
        std::lock_guard lock(mutex_);
        // Written in pieces, with no format to read: a download sends two events a file.
        std::fwrite("event ", 1, 6, stdout);
        std::fwrite(event.data(), 1, event.size(), stdout);
        std::fputc(' ', stdout);
        std::fwrite(payload_json.data(), 1, payload_json.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return {};
    }

private:
    std::mutex mutex_;
};

// There is no window here; only the event subscriptions succeed. What needs no window
// (application information, events, paths) the shell answers as it does for the window.
class HeadlessFramework : public platform::FrameworkOperations {
public:
    support::Result<> center_window() override { return no_window(); }
    support::Result<> minimize_window() override { return no_window(); }
    support::Result<> close_window() override { return no_window(); }
    support::Result<> start_dragging() override { return no_window(); }
    support::Result<> toggle_maximize() override { return no_window(); }
    support::Result<std::vector<std::string>> window_labels() override { return no_window(); }
    support::Result<platform::WindowGeometry> window_geometry() override { return no_window(); }
    support::Result<platform::WindowFlags> window_flags() override { return no_window(); }
    support::Result<std::string> window_title() override { return no_window(); }
    support::Result<platform::Theme> window_theme() override { return no_window(); }
    support::Result<platform::Monitors> monitors() override { return no_window(); }
    support::Result<platform::Position> cursor_position() override { return no_window(); }
    support::Result<platform::WebviewGeometry> webview_geometry() override { return no_window(); }
    support::Result<> toggle_devtools() override { return no_window(); }
    // Nothing is opened or started for the opener, with or without a named program.
    support::Result<> open_url(const std::string &, const std::optional<std::string> &) override {
        return support::fail("no system handler in this headless tool");
    }
    support::Result<> listen(const std::string &) override { return {}; }
    support::Result<> unlisten(const std::string &) override { return {}; }

private:
    static tl::unexpected<std::string> no_window() {
        return support::fail("no window in this headless tool");
    }
};

constexpr const char *usage_text =
    "usage: launcher-invoke [--window LABEL] [--origin URL] COMMAND [CALL_JSON|@PATH|-]\n"
    "  CALL_JSON is the call's JSON object of named arguments (default {}); @PATH reads it from a\n"
    "  file, - from standard input.\n";

[[noreturn]] void usage_error(const std::string &message) {
    std::fprintf(stderr, "launcher-invoke: %s\n%s", message.c_str(), usage_text);
    finish(2);
}

struct Options {
    std::string window = "main";
    std::string origin = std::string(shell::local_origin) + "/index.html";
    std::string command;
    std::optional<std::string> call_text;
};

Options parse_options(const std::vector<std::string> &argv) {
    const int argc = static_cast<int>(argv.size());
    Options options;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--window" || arg == "--origin") {
            if (i + 1 >= argc)
                usage_error(std::string(arg) + " needs a value");
            (arg == "--window" ? options.window : options.origin) = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(usage_text, stdout);
            finish(0);
        } else if (arg.size() > 1 && arg.substr(0, 2) == "--") {
            usage_error("unknown option " + std::string(arg));
        } else {
            break;
        }
    }
    if (i >= argc)
        usage_error("no command given");
    options.command = argv[i++];
    if (i < argc)
        options.call_text = argv[i++];
    if (i < argc)
        usage_error("too many arguments");
    return options;
}

nlohmann::json read_call(const std::optional<std::string> &call_text) {
    if (!call_text)
        return nlohmann::json::object();
    std::string text;
    if (*call_text == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else if (!call_text->empty() && call_text->front() == '@') {
        auto read = platform::read_file(platform::path_from_utf8(call_text->substr(1)));
        if (!read)
            usage_error("cannot read " + call_text->substr(1));
        text = std::move(*read);
    } else {
        text = *call_text;
    }
    auto call = nlohmann::json::parse(text, nullptr, false);
    if (call.is_discarded())
        usage_error("CALL_JSON is not JSON");
    return call;
}

// The built-in settings, each overridden by its environment variable when that is set.
support::Settings read_settings() {
    auto settings = support::builtin_settings();
    if (const auto url = platform::environment_variable("LAUNCHER_DISTRIBUTION_URL");
        url && !url->empty()) {
        settings.distribution_base_url = *url;
        if (settings.distribution_base_url.back() != '/')
            settings.distribution_base_url += '/';
    }
    if (const auto key_file = platform::environment_variable("LAUNCHER_DOCUMENT_KEY_FILE");
        key_file && !key_file->empty()) {
        auto key = platform::read_file(platform::path_from_utf8(*key_file));
        if (!key || key->size() != 32) {
            usage_error("LAUNCHER_DOCUMENT_KEY_FILE must name a file of exactly 32 bytes");
        }
        settings.document_key = std::move(*key);
    }
    if (const auto host = platform::environment_variable("LAUNCHER_REALM_HOST");
        host && !host->empty()) {
        settings.realm_host = *host;
    }
    return settings;
}

} // namespace

int main(int argc, char **argv) {
    // First of all: a signal that came before its handler would end the tool without an answer.
    if (auto installed = platform::OperatorSignals::install(); !installed) {
        std::fprintf(stderr, "launcher-invoke: %s\n", installed.error().c_str());
        finish(1);
    }
    platform::use_binary_standard_streams();
    platform::keep_large_blocks_in_heap();
    // What one command and its task allocate beside their large blocks (an update check uses
    // about 400 KiB) is then mapped at once.
    platform::reserve_heap_for_one_command(512 * 1024);
    // The HTTP library is loaded and set up on a worker while the command is read and starts;
    // the command's task then finds the worker idle, and the library ready or nearly so.
    auto *tasks = new platform::TaskRuntime;
    tasks->spawn([] { platform::HttpClient::prepare(); });
    const auto options = parse_options(platform::command_line_arguments(argc, argv));
    auto call_args = read_call(options.call_text);

    // Kept until _exit: tasks may still use them when the answer has been printed.
    auto *events = new PrintingEvents;
    auto *context = new support::CommandContext{read_settings(), events,
                                                [] { return shell::resolve_launcher_dir(); },
                                                support::DownloadCancelFlag{}};
    // The window's permissions and the application's identity, without the window's assets.
    auto *permissions = new shell::PermissionAuthority(shell::build_permission_authority());
    const auto identity = shell::product_identity();
    auto *application =
        new shell::ApplicationInfo(shell::application_info(identity.package, identity.identifier));
    auto *main_thread = new LoopMainThread;
    auto *framework = new HeadlessFramework;
    auto *runtime = new shell::ShellRuntime{*permissions, *application, *context,
                                            *main_thread, *tasks,       *framework};

    std::optional<support::Result<std::string>> answer;
    shell::handle_call(shell::IncomingCall{options.command, std::move(call_args), options.window,
                                           options.origin,
                                           [&answer](support::Result<std::string> result) {
                                               answer = std::move(result);
                                           }},
                       *runtime);

    while (!answer) {
        main_thread->run_pending();
        if (answer)
            break;
        const auto cancels = platform::OperatorSignals::wait();
        if (!cancels) {
            std::fprintf(stderr, "launcher-invoke: %s\n", cancels.error().c_str());
            finish(1);
        }
        for (std::size_t i = 0; i < *cancels; ++i) {
            // The operator's own request, not a page's call: straight to the table.
            shell::IncomingCall cancel{"cancel_download", nlohmann::json::object(), options.window,
                                       options.origin, [](support::Result<std::string>) {}};
            shell::dispatch_command(cancel, *runtime);
        }
    }

    if (*answer) {
        std::fprintf(stdout, "ok %s\n", answer->value().c_str());
        finish(0);
    }
    std::fprintf(stdout, "error %s\n", support::json::quoted(answer->error()).c_str());
    finish(1);
}
