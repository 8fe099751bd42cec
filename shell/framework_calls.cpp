/*
 * Answers the framework's own operations, the commands whose key carries a family prefix such as
 * "window." or "path.". run_framework_operation finds the key in the operations table, runs that
 * row's function with the call and the runtime, and serializes the JSON it returns into compact
 * text. An unknown key returns nothing, leaving the caller to report it. The row functions share
 * helpers. The take_* functions check argument types, and check_label checks an optional label
 * against the framework's current window list. query runs a framework question and shapes its
 * answer, and path_answer refuses any path text that is not valid UTF-8.
 */
#include "shell/framework_calls.hpp"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/user_folders.hpp"
#include "shell/identity.hpp"
#include "shell/permissions.hpp"
#include "support/command_args.hpp"
#include "support/paths.hpp"
#include "support/text.hpp"

namespace shell {
namespace {

using nlohmann::json;
using support::Result;

// One operation: the call in, its answer out.
using Operation = Result<json> (*)(const IncomingCall &call, ShellRuntime &runtime);

// A success with no value becomes JSON null; a failure's text passes through.
Result<json> null_after(const Result<> &done) {
    if (!done)
        return support::fail_text(std::move(done.error()));
    return json(nullptr);
}

// --- arguments ---

tl::unexpected<std::string> invalid(const IncomingCall &call, std::string_view key,
                                    std::string_view expected) {
    // The standard invalid-argument text, naming the command, the key and what was expected,
    // returned as a failure.
    return support::fail_text(support::invalid_argument_text(call.command, key, expected));
}

Result<std::string> take_text(const IncomingCall &call, std::string_view key) {
    // take_argument supplies the failure text when the key cannot be taken; only the type is
    // checked here.
    const auto taken = support::take_argument(call.args, call.command, key);
    if (!taken)
        return support::fail_text(std::move(taken.error()));
    if (!(*taken)->is_string())
        return invalid(call, key, "expected a string");
    return (*taken)->get<std::string>();
}

// Absent is nothing; present, it must be a string.
Result<std::optional<std::string>> take_optional_text(const IncomingCall &call,
                                                      std::string_view key) {
    // A non-object args counts as absent. A present key goes through take_text, so a present null
    // is an error, not absence.
    if (!call.args.is_object() || !call.args.contains(key))
        return std::optional<std::string>();
    return take_text(call, key);
}

Result<std::vector<std::string>> take_texts(const IncomingCall &call, std::string_view key) {
    const auto taken = support::take_argument(call.args, call.command, key);
    if (!taken)
        return support::fail_text(std::move(taken.error()));
    const json &value = **taken;
    std::vector<std::string> texts;
    // A non-array fails as a whole, and one non-string item fails the whole list: ["a", 1] is
    // refused, not trimmed.
    if (!value.is_array())
        return invalid(call, key, "expected an array of strings");
    for (const json &item : value) {
        if (!item.is_string())
            return invalid(call, key, "expected an array of strings");
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

Result<double> take_number(const IncomingCall &call, std::string_view key) {
    const auto taken = support::take_argument(call.args, call.command, key);
    if (!taken)
        return support::fail_text(std::move(taken.error()));
    if (!(*taken)->is_number())
        return invalid(call, key, "expected a number");
    // Integer and floating JSON numbers are both accepted and come back as double.
    return (*taken)->get<double>();
}

// A `label`, when given, names the window (or its web view) that the operation is for.
Result<> check_label(const IncomingCall &call, ShellRuntime &runtime, std::string_view what) {
    // With no args object or no label key, the check passes without asking the framework for its
    // windows.
    if (!call.args.is_object())
        return {};
    const auto found = call.args.find("label");
    if (found == call.args.end())
        return {};
    if (!found->is_string())
        return invalid(call, "label", "expected a string");
    // The label is only checked against this list; it is not passed on to the operation that
    // follows.
    const auto labels = runtime.framework.window_labels();
    if (!labels)
        return support::fail_text(std::move(labels.error()));
    const std::string label = found->get<std::string>();
    if (std::find(labels->begin(), labels->end(), label) == labels->end())
        return support::fail("{} `{}` not found", what, label);
    return {};
}

// --- answers ---

json position(const platform::Position &at) {
    return {{"x", at.x}, {"y", at.y}};
}

json size(const platform::Size &extent) {
    return {{"width", extent.width}, {"height", extent.height}};
}

json monitor(const platform::Monitor &shown) {
    return {
        {"name", shown.name ? json(*shown.name) : json(nullptr)},
        {"position", position(shown.position)},
        {"size", size(shown.size)},
        {"workArea",
         {{"position", position(shown.work_position)}, {"size", size(shown.work_size)}}},
        {"scaleFactor", shown.scale_factor},
    };
}

json monitor_at(const platform::Monitors &monitors, const std::optional<std::size_t> &index) {
    // An absent index, or one past the end of the list, answers null rather than failing.
    if (!index || *index >= monitors.all.size())
        return nullptr;
    return monitor(monitors.all[*index]);
}

std::string path_text(const std::filesystem::path &path) {
    // u8string gives char8_t units, which are copied byte for byte into a plain string.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A path answer is UTF-8 text; one made from a folder name of the system may not be.
Result<json> path_answer(std::string text) {
    // The failure carries only the fixed text "Invalid path", not the offending path.
    if (!support::is_valid_utf8(text))
        return support::fail("Invalid path");
    return json(std::move(text));
}

// --- application information ---

template <std::string ApplicationInfo::*member>
Result<json> application_text(const IncomingCall &, ShellRuntime &runtime) {
    // One instance per ApplicationInfo string member; for example, &ApplicationInfo::version
    // answers runtime.application.version as a JSON string.
    return json(runtime.application.*member);
}

// The program is not installed from a package: it runs from the game's folder.
Result<json> bundle_type(const IncomingCall &, ShellRuntime &) {
    return json(nullptr);
}

// No application event exists on this desktop, so a listener never hears anything.
Result<json> application_listener(const IncomingCall &call, ShellRuntime &) {
    // The event name is still required and must be a string, so a malformed call fails even though
    // nothing is registered.
    const auto event = take_text(call, "event");
    if (!event)
        return support::fail_text(std::move(event.error()));
    // Answers null whatever the event is called.
    return json(nullptr);
}

// --- events ---

Result<json> listen(const IncomingCall &call, ShellRuntime &runtime) {
    const auto event = take_text(call, "event");
    if (!event)
        return support::fail_text(std::move(event.error()));
    // One function serves both event.listen and event.unlisten; any key other than "event.listen"
    // unlistens.
    return null_after(call.command == "event.listen" ? runtime.framework.listen(*event)
                                                     : runtime.framework.unlisten(*event));
}

// Through the sink the native side uses, so the page's listeners get it like any other event.
Result<json> deliver(const IncomingCall &call, ShellRuntime &runtime, const std::string &event) {
    // A missing payload is sent as JSON null.
    const json payload = call.args.value("payload", json(nullptr));
    // Without an event sink, the emit is accepted and answers null with nothing delivered.
    if (!runtime.context.events)
        return json(nullptr);
    // The payload is serialized again, compactly, with invalid UTF-8 replaced rather than thrown
    // on.
    return null_after(runtime.context.events->emit(
        event, payload.dump(-1, ' ', false, json::error_handler_t::replace)));
}

Result<json> emit(const IncomingCall &call, ShellRuntime &runtime) {
    const auto event = take_text(call, "event");
    if (!event)
        return support::fail_text(std::move(event.error()));
    return deliver(call, runtime, *event);
}

// A target is a label, or {"kind": "Any"}, or a kind with a label. Only the caller's window and
// its web view have listeners; the application side has none.
Result<bool> targets_the_window(const IncomingCall &call) {
    const auto taken = support::take_argument(call.args, call.command, "target");
    if (!taken)
        return support::fail_text(std::move(taken.error()));
    const json &target = **taken;
    // A plain string matches only the caller's own label. From the window "main", the target
    // "main" is delivered, while "other" is accepted but dropped.
    if (target.is_string())
        return target.get<std::string>() == call.window_label;
    if (target.is_object() && target.contains("kind") && target["kind"].is_string()) {
        const std::string kind = target["kind"].get<std::string>();
        if (kind == "Any")
            return true;
        // "App" is a well-formed target that never matches.
        if (kind == "App")
            return false;
        // For these four kinds the label decides. A labelled kind without a string label, or any
        // other kind, falls through to the error.
        const bool labelled =
            kind == "AnyLabel" || kind == "Window" || kind == "Webview" || kind == "WebviewWindow";
        if (labelled && target.contains("label") && target["label"].is_string())
            return target["label"].get<std::string>() == call.window_label;
    }
    return invalid(call, "target", "expected a label or an object with a kind and a label");
}

Result<json> emit_to(const IncomingCall &call, ShellRuntime &runtime) {
    // The target is checked before the event, so a call wrong in both reports the target.
    const auto matched = targets_the_window(call);
    if (!matched)
        return support::fail_text(std::move(matched.error()));
    const auto event = take_text(call, "event");
    if (!event)
        return support::fail_text(std::move(event.error()));
    // A valid call aimed at another window answers null without delivering anything.
    if (!*matched)
        return json(nullptr);
    return deliver(call, runtime, *event);
}

// --- paths ---

template <std::string (*operation)(std::string_view)>
Result<json> path_of(const IncomingCall &call, ShellRuntime &) {
    // Instantiated for normalize, dirname and extname, each a plain text-to-text function of the
    // path.
    const auto path = take_text(call, "path");
    if (!path)
        return support::fail_text(std::move(path.error()));
    return path_answer(operation(*path));
}

Result<json> basename(const IncomingCall &call, ShellRuntime &) {
    const auto path = take_text(call, "path");
    if (!path)
        return support::fail_text(std::move(path.error()));
    const auto ext = take_optional_text(call, "ext");
    if (!ext)
        return support::fail_text(std::move(ext.error()));
    // Without ext, an empty string is passed as the suffix.
    return path_answer(support::paths::basename(*path, ext->value_or("")));
}

Result<json> is_absolute(const IncomingCall &call, ShellRuntime &) {
    const auto path = take_text(call, "path");
    if (!path)
        return support::fail_text(std::move(path.error()));
    return json(support::paths::is_absolute(*path));
}

Result<json> join(const IncomingCall &call, ShellRuntime &) {
    const auto parts = take_texts(call, "paths");
    if (!parts)
        return support::fail_text(std::move(parts.error()));
    // An empty array is accepted and handed to join as it is.
    return path_answer(support::paths::join(*parts));
}

Result<json> resolve(const IncomingCall &call, ShellRuntime &) {
    const auto parts = take_texts(call, "paths");
    if (!parts)
        return support::fail_text(std::move(parts.error()));
    std::error_code error;
    // Relative parts resolve against the process's working directory as it is at the time of the
    // call.
    const auto working_dir = std::filesystem::current_path(error);
    if (error)
        return support::fail("Failed to read the working directory: {}", error.message());
    return path_answer(support::paths::resolve(*parts, path_text(working_dir)));
}

// The application's own per-user folders, named after its identifier.
struct BaseFolder {
    std::string_view name;
    platform::UserFolder base;
    std::string_view below;
};

// Looked up by the page's directory name. appLog is the local data folder with "logs" below it.
constexpr BaseFolder base_folders[] = {
    {"appConfig", platform::UserFolder::config, ""},
    {"appData", platform::UserFolder::data, ""},
    {"appLocalData", platform::UserFolder::local_data, ""},
    {"appCache", platform::UserFolder::cache, ""},
    {"appLog", platform::UserFolder::local_data, "logs"},
};

Result<json> resolve_directory(const IncomingCall &call, ShellRuntime &runtime) {
    const auto directory = take_text(call, "directory");
    if (!directory)
        return support::fail_text(std::move(directory.error()));
    const auto below = take_optional_text(call, "path");
    if (!below)
        return support::fail_text(std::move(below.error()));
    // Linear search by exact name; the first matching row answers.
    for (const BaseFolder &folder : base_folders) {
        if (*directory != folder.name)
            continue;
        const auto base = platform::user_folder(folder.base);
        // A system folder that cannot be found fails with the page's name for it in the message.
        if (!base)
            return support::fail("Failed to resolve {}: {}", folder.name, base.error());
        // Joined in the order base folder, application identifier, fixed subfolder and optional
        // path. The empty subfolder and a missing path are passed as empty parts.
        return path_answer(support::paths::join({path_text(*base), runtime.application.identifier,
                                                 std::string(folder.below), below->value_or("")}));
    }
    // Reached only when the name matches none of the five rows.
    return invalid(call, "directory",
                   "expected one of appConfig, appData, appLocalData, appCache, appLog");
}

// --- the window and its web view ---

template <Result<> (platform::FrameworkOperations::*operation)()>
Result<json> window_action(const IncomingCall &call, ShellRuntime &runtime) {
    // The label check runs first, so an unknown label fails before the window is touched.
    if (auto checked = check_label(call, runtime, "window"); !checked)
        return support::fail_text(std::move(checked.error()));
    return null_after((runtime.framework.*operation)());
}

Result<json> all_windows(const IncomingCall &, ShellRuntime &runtime) {
    const auto labels = runtime.framework.window_labels();
    if (!labels)
        return support::fail_text(std::move(labels.error()));
    // The labels are answered as a JSON array of strings.
    return json(*labels);
}

// Runs a query of the window after the label check, and shapes its answer.
template <class Value, class Shape>
Result<json> query(const IncomingCall &call, std::string_view what,
                   Result<Value> (platform::FrameworkOperations::*question)(),
                   ShellRuntime &runtime, Shape shape) {
    // what names the object in the not-found text, as in "window `x` not found".
    if (auto checked = check_label(call, runtime, what); !checked)
        return support::fail_text(std::move(checked.error()));
    auto answer = (runtime.framework.*question)();
    if (!answer)
        return support::fail_text(std::move(answer.error()));
    // shape is called only on success and turns the framework's value into JSON.
    return shape(*answer);
}

Result<json> scale_factor(const IncomingCall &call, ShellRuntime &runtime) {
    // The scale factor is read out of the full window geometry.
    return query(
        call, "window", &platform::FrameworkOperations::window_geometry, runtime,
        [](const platform::WindowGeometry &geometry) { return json(geometry.scale_factor); });
}

template <platform::Position platform::WindowGeometry::*member>
Result<json> window_position(const IncomingCall &call, ShellRuntime &runtime) {
    return query(
        call, "window", &platform::FrameworkOperations::window_geometry, runtime,
        [](const platform::WindowGeometry &geometry) { return position(geometry.*member); });
}

template <platform::Size platform::WindowGeometry::*member>
Result<json> window_size(const IncomingCall &call, ShellRuntime &runtime) {
    return query(call, "window", &platform::FrameworkOperations::window_geometry, runtime,
                 [](const platform::WindowGeometry &geometry) { return size(geometry.*member); });
}

// One instance per WindowFlags member; each call fetches the whole flag set and answers one bool.
template <bool platform::WindowFlags::*flag>
Result<json> window_flag(const IncomingCall &call, ShellRuntime &runtime) {
    return query(call, "window", &platform::FrameworkOperations::window_flags, runtime,
                 [](const platform::WindowFlags &flags) { return json(flags.*flag); });
}

Result<json> title(const IncomingCall &call, ShellRuntime &runtime) {
    return query(call, "window", &platform::FrameworkOperations::window_title, runtime,
                 [](const std::string &text) { return json(text); });
}

Result<json> theme(const IncomingCall &call, ShellRuntime &runtime) {
    return query(call, "window", &platform::FrameworkOperations::window_theme, runtime,
                 [](platform::Theme shown) {
                     // Any theme other than dark answers "light".
                     return json(shown == platform::Theme::dark ? "dark" : "light");
                 });
}

Result<json> current_monitor(const IncomingCall &call, ShellRuntime &runtime) {
    // monitors.current picks the entry; without one, the answer is null.
    return query(
        call, "window", &platform::FrameworkOperations::monitors, runtime,
        [](const platform::Monitors &monitors) { return monitor_at(monitors, monitors.current); });
}

Result<json> primary_monitor(const IncomingCall &call, ShellRuntime &runtime) {
    return query(
        call, "window", &platform::FrameworkOperations::monitors, runtime,
        [](const platform::Monitors &monitors) { return monitor_at(monitors, monitors.primary); });
}

Result<json> available_monitors(const IncomingCall &call, ShellRuntime &runtime) {
    return query(call, "window", &platform::FrameworkOperations::monitors, runtime,
                 [](const platform::Monitors &monitors) {
                     // Every monitor in order; with none, the answer is an empty array rather than
                     // null.
                     json all = json::array();
                     for (const auto &shown : monitors.all)
                         all.push_back(monitor(shown));
                     return all;
                 });
}

// The monitor whose area holds the point (physical pixels), or null.
Result<json> monitor_from_point(const IncomingCall &call, ShellRuntime &runtime) {
    // x and y are taken before query runs the label check, so argument errors are reported first.
    const auto x = take_number(call, "x");
    if (!x)
        return support::fail_text(std::move(x.error()));
    const auto y = take_number(call, "y");
    if (!y)
        return support::fail_text(std::move(y.error()));
    return query(call, "window", &platform::FrameworkOperations::monitors, runtime,
                 [x = *x, y = *y](const platform::Monitors &monitors) {
                     for (const auto &shown : monitors.all) {
                         const auto &at = shown.position;
                         // Bounds are half-open: a point on the left or top edge is inside, one on
                         // the right or bottom edge is not. A monitor at x = 0 that is 1920 wide
                         // holds x = 1919 but not x = 1920.
                         if (x >= at.x && y >= at.y && x < at.x + shown.size.width &&
                             y < at.y + shown.size.height)
                             return monitor(shown);
                     }
                     // A point outside every monitor answers null.
                     return json(nullptr);
                 });
}

Result<json> cursor_position(const IncomingCall &call, ShellRuntime &runtime) {
    return query(call, "window", &platform::FrameworkOperations::cursor_position, runtime,
                 [](const platform::Position &at) { return position(at); });
}

Result<json> all_webviews(const IncomingCall &, ShellRuntime &runtime) {
    const auto labels = runtime.framework.window_labels();
    if (!labels)
        return support::fail_text(std::move(labels.error()));
    json webviews = json::array();
    // Each window is reported as one web view that shares its label.
    for (const std::string &label : *labels)
        webviews.push_back({{"label", label}, {"windowLabel", label}});
    return webviews;
}

Result<json> webview_position(const IncomingCall &call, ShellRuntime &runtime) {
    return query(
        call, "webview", &platform::FrameworkOperations::webview_geometry, runtime,
        [](const platform::WebviewGeometry &geometry) { return position(geometry.position); });
}

Result<json> webview_size(const IncomingCall &call, ShellRuntime &runtime) {
    return query(call, "webview", &platform::FrameworkOperations::webview_geometry, runtime,
                 [](const platform::WebviewGeometry &geometry) { return size(geometry.size); });
}

Result<json> toggle_devtools(const IncomingCall &call, ShellRuntime &runtime) {
    if (auto checked = check_label(call, runtime, "webview"); !checked)
        return support::fail_text(std::move(checked.error()));
    // Checked as a web view, so an unknown label is reported as "webview `x` not found".
    return null_after(runtime.framework.toggle_devtools());
}

// --- the link opener ---

// The scope is checked before anything is opened or started.
Result<json> open_url(const IncomingCall &call, ShellRuntime &runtime) {
    const auto url = take_text(call, "url");
    if (!url)
        return support::fail_text(std::move(url.error()));
    const auto program = take_optional_text(call, "with");
    if (!program)
        return support::fail_text(std::move(program.error()));
    // The scope check comes before the empty-program check, so a URL outside the scope is refused
    // first.
    if (!runtime.permissions.opener_allows(*url))
        return support::fail("the link opener may not open `{}`: not in its allowed scope", *url);
    // An absent "with" is passed on as nothing; a present empty string is refused.
    if (*program && (*program)->empty())
        return invalid(call, "with", "expected the name of a program");
    return null_after(runtime.framework.open_url(*url, *program));
}

struct Row {
    std::string_view key;
    Operation run;
};

using Frame = platform::FrameworkOperations;
using Geometry = platform::WindowGeometry;
using Flags = platform::WindowFlags;

// Keys are compared exactly and the first match wins. Every key contains a '.', which is how
// handle_call sends these calls here and not to the command table.
constexpr Row operations[] = {
    {"app.name", &application_text<&ApplicationInfo::name>},
    {"app.version", &application_text<&ApplicationInfo::version>},
    {"app.framework_version", &application_text<&ApplicationInfo::framework_version>},
    {"app.identifier", &application_text<&ApplicationInfo::identifier>},
    {"app.bundle_type", &bundle_type},
    {"app.register_listener", &application_listener},
    {"app.remove_listener", &application_listener},

    {"event.emit", &emit},
    {"event.emit_to", &emit_to},
    {"event.listen", &listen},
    {"event.unlisten", &listen},

    {"path.resolve_directory", &resolve_directory},
    {"path.resolve", &resolve},
    {"path.normalize", &path_of<&support::paths::normalize>},
    {"path.join", &join},
    {"path.dirname", &path_of<&support::paths::dirname>},
    {"path.extname", &path_of<&support::paths::extname>},
    {"path.basename", &basename},
    {"path.is_absolute", &is_absolute},

    {"webview.get_all_webviews", &all_webviews},
    {"webview.webview_position", &webview_position},
    {"webview.webview_size", &webview_size},
    {"webview.internal_toggle_devtools", &toggle_devtools},

    {"window.center", &window_action<&Frame::center_window>},
    {"window.minimize", &window_action<&Frame::minimize_window>},
    {"window.close", &window_action<&Frame::close_window>},
    {"window.start_dragging", &window_action<&Frame::start_dragging>},
    {"window.toggle_maximize", &window_action<&Frame::toggle_maximize>},
    {"window.get_all_windows", &all_windows},
    {"window.scale_factor", &scale_factor},
    {"window.inner_position", &window_position<&Geometry::inner_position>},
    {"window.outer_position", &window_position<&Geometry::outer_position>},
    {"window.inner_size", &window_size<&Geometry::inner_size>},
    {"window.outer_size", &window_size<&Geometry::outer_size>},
    {"window.is_fullscreen", &window_flag<&Flags::fullscreen>},
    {"window.is_minimized", &window_flag<&Flags::minimized>},
    {"window.is_maximized", &window_flag<&Flags::maximized>},
    {"window.is_focused", &window_flag<&Flags::focused>},
    {"window.is_decorated", &window_flag<&Flags::decorated>},
    {"window.is_resizable", &window_flag<&Flags::resizable>},
    {"window.is_maximizable", &window_flag<&Flags::maximizable>},
    {"window.is_minimizable", &window_flag<&Flags::minimizable>},
    {"window.is_closable", &window_flag<&Flags::closable>},
    {"window.is_visible", &window_flag<&Flags::visible>},
    {"window.is_enabled", &window_flag<&Flags::enabled>},
    {"window.is_always_on_top", &window_flag<&Flags::always_on_top>},
    {"window.title", &title},
    {"window.theme", &theme},
    {"window.current_monitor", &current_monitor},
    {"window.primary_monitor", &primary_monitor},
    {"window.monitor_from_point", &monitor_from_point},
    {"window.available_monitors", &available_monitors},
    {"window.cursor_position", &cursor_position},

    {"opener.open_url", &open_url},
};

} // namespace

std::optional<Result<std::string>> run_framework_operation(const IncomingCall &call,
                                                           ShellRuntime &runtime) {
    for (const Row &row : operations) {
        if (call.command != row.key)
            continue;
        // A row's failure becomes the answer's error text.
        auto answer = row.run(call, runtime);
        if (!answer)
            return Result<std::string>(support::fail_text(std::move(answer.error())));
        // Compact JSON with invalid UTF-8 replaced; a JSON null result answers as the text null.
        return Result<std::string>(answer->dump(-1, ' ', false, json::error_handler_t::replace));
    }
    // Nothing rather than an error, so the caller can answer that the operation is not available.
    return std::nullopt;
}

} // namespace shell
