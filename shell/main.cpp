#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/gtk/app.hpp"
#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/operations.hpp"
#include "platform/gtk/page_scripts.hpp"
#include "platform/http_client.hpp"
#include "platform/process_memory.hpp"
#include "platform/task_runtime.hpp"
#include "platform/thread.hpp"
#include "shell/app_context.hpp"
#include "shell/assets.hpp"
#include "shell/call_router.hpp"
#include "shell/global_scripts.hpp"
#include "shell/launcher_dir.hpp"
#include "shell/permissions.hpp"
#include "support/cancel_flag.hpp"
#include "support/command_context.hpp"
#include "support/json_write.hpp"
#include "support/settings.hpp"

#ifdef LAUNCHER_GUI_PROBE
#include <fstream>
#include <sstream>
#endif

namespace shell {

AppContext context_thread_main(AssetTable assets) {
    return build_app_context(std::move(assets));
}

namespace {

constexpr std::size_t startup_stack_size = 8 * 1024 * 1024;

[[noreturn]] void fatal(const std::string &message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    platform::gtk::exit_process(101);
}

// What goes into the start-up thread and what comes out of it.
struct Startup {
    std::optional<AssetTable> assets;
    std::optional<AppContext> context;
};

AppContext build_context_on_startup_thread(AssetTable assets) {
    Startup startup;
    startup.assets.emplace(std::move(assets));
    const auto ran = platform::run_on_own_thread(startup_stack_size, "gen-app-context", [&startup] {
        try {
            startup.context.emplace(context_thread_main(std::move(*startup.assets)));
        } catch (...) {
            startup.context.reset(); // reported by the joining thread
        }
    });
    if (!ran)
        fatal("unable to create thread with 8MiB stack: " + ran.error());
    if (!startup.context)
        fatal("the generated application context failed during its creation");
    return std::move(*startup.context);
}

// Everything the calls need while the loop runs; set once before the window opens.
ShellRuntime *running = nullptr;

std::string reply_text(const support::Result<std::string> &answer) {
    if (answer)
        return "{\"ok\":" + *answer + "}";
    return "{\"err\":" + support::json::quoted(answer.error()) + "}";
}

bool take_page_message(platform::gtk::PageMessage &message) {
    auto reply = message.reply;
    if (!running) {
        reply(reply_text(support::fail("the application is not running yet")));
        return true;
    }
    nlohmann::json parsed = nlohmann::json::parse(message.text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("cmd") ||
        !parsed["cmd"].is_string()) {
        reply(reply_text(support::fail(
            "invalid call: expected a JSON object with a \"cmd\" text and \"args\"")));
        return true;
    }
    IncomingCall call;
    call.command = parsed["cmd"].get<std::string>();
    call.args = parsed.contains("args") ? std::move(parsed["args"]) : nlohmann::json::object();
    call.window_label = message.window_label;
    call.page_url = message.page_url;
    call.answer = [reply](support::Result<std::string> answer) { reply(reply_text(answer)); };
    handle_call(std::move(call), *running);
    return true;
}

// A link that would take the window away from its pages goes where a click on it would have gone
// through the click interception: the opener, with the same grants and scope.
void open_external_link(const std::string &url, const std::string &page_url) {
    if (!running)
        return;
    IncomingCall call;
    call.command = "opener.open_url";
    call.args = nlohmann::json{{"url", url}};
    call.window_label = "main";
    call.page_url = page_url;
    call.answer = [](support::Result<std::string>) {};
    handle_call(std::move(call), *running);
}

platform::gtk::ApplicationOptions application_options(const AppContext &context) {
    platform::gtk::ApplicationOptions options;
    options.identifier = context.identifier;
    options.scheme = std::string(local_scheme);
    if (!context.windows.empty()) {
        const WindowSettings &settings = context.windows.front();
        platform::gtk::WindowOptions &window = options.window;
        window.label = settings.label;
        window.title = settings.title;
        window.width = static_cast<int>(std::lround(settings.width));
        window.height = static_cast<int>(std::lround(settings.height));
        window.resizable = settings.resizable;
        window.maximizable = settings.maximizable;
        window.minimizable = settings.minimizable;
        window.closable = settings.closable;
        window.decorated = settings.decorations;
        window.visible = settings.visible;
        window.focus = settings.focus;
        window.skip_taskbar = settings.skip_taskbar;
        window.zoom_hotkeys = settings.zoom_hotkeys;
        window.devtools = settings.devtools.value_or(false);
        window.incognito = settings.incognito;
        window.start_url = std::string(local_origin) + "/" + settings.url;
    }
    options.default_icon = {context.default_icon.rgba, context.default_icon.width,
                            context.default_icon.height};
    options.page_scripts =
        context.global_scripts.empty() ? global_api_scripts() : context.global_scripts;
#ifdef LAUNCHER_GUI_PROBE
    // Test build only: the page's console on standard error and one extra script to observe it.
    options.echo_page_console = true;
    if (const char *probe = std::getenv("LAUNCHER_GUI_PROBE_SCRIPT")) {
        std::ifstream file(probe, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        options.page_scripts.push_back(text.str());
    }
#endif
    return options;
}

} // namespace

void run_app() {
    platform::keep_large_blocks_in_heap();
    platform::gtk::Builder builder;
    builder.plugin(platform::gtk::opener_plugin(true));
    builder.manage(support::DownloadCancelFlag{});
    builder.invoke_handler(take_page_message);

    AssetTable assets = build_asset_table();
    // Lives until the process ends: the loop never gives it back.
    auto *context = new AppContext(build_context_on_startup_thread(std::move(assets)));
    if (context->windows.empty())
        fatal("error while running the application: the context describes no window");

    auto *tasks = new platform::TaskRuntime;
    // Once the loop runs (the window is open and its web processes are starting, which the main
    // thread only waits for), a worker loads and sets up what the HTTP clients of the page's
    // first calls would otherwise wait for; it stays as the idle worker they find. Done earlier,
    // the loading contends with the window's own start.
    platform::gtk::main_thread().post(
        [tasks] { tasks->spawn([] { platform::HttpClient::prepare(); }); });
    auto *command_context = new support::CommandContext{
        support::builtin_settings(),
        &platform::gtk::event_sink(),
        [] { return resolve_launcher_dir(); },
        *builder.state<support::DownloadCancelFlag>(),
    };
    auto *application = new ApplicationInfo(application_info(*context));
    running = new ShellRuntime{
        context->permissions,         *application, *command_context,
        platform::gtk::main_thread(), *tasks,       platform::gtk::framework_operations()};
    builder.external_link_handler(open_external_link);

    const AssetTable &table = context->assets;
    auto ran = builder.build_and_run(
        application_options(*context),
        [&table](std::string_view path) -> std::optional<platform::gtk::SchemeResponse> {
            auto served = serve_asset(table, path);
            if (!served)
                return std::nullopt;
            return platform::gtk::SchemeResponse{std::move(served->body),
                                                 std::move(served->mime_type)};
        });
    if (!ran)
        fatal("error while running the application: " + ran.error());
}

void launcher_entry() {
    run_app();
}

} // namespace shell

int main() {
    shell::launcher_entry();
    return 0;
}
