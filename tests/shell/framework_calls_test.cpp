/*
 * Tests the framework-operation side of the call router by sending scripted calls through a
 * ShellHarness and comparing the single answer of each with an expected JSON value or error text.
 * Each test builds a fresh harness and hands a table of cases to expect_answers. It then checks
 * what the harness's framework recorded in framework.calls, or what its event sink collected.
 * Queries are answered from the harness's own window, monitor and application data and leave no
 * recorded call, while actions such as toggling devtools or opening a link each record one line.
 * Calls whose arguments are rejected reach neither the framework nor the event sink.
 */
#include "shell/framework_calls.hpp"

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "framework_calls_harness.hpp"

namespace {

using nlohmann::json;
using testing_support::Case;
using testing_support::error;
using testing_support::expect_answers;
using testing_support::ShellHarness;

// The path operations, whose answers follow the system's path rules, are tested per system.
TEST(FrameworkCalls, ApplicationInformation) {
    // Application queries answer fixed metadata, and bundle_type answers null; registering and
    // removing a back-button listener also answer null.
    ShellHarness harness;
    expect_answers(harness, {
                                {"app.name", json::object(), "launcher"},
                                {"app.version", json::object(), "0.1.0"},
                                {"app.framework_version", json::object(), "0.1.0"},
                                {"app.identifier", json::object(), "com.vantel.launcher"},
                                {"app.bundle_type", json::object(), nullptr},
                                {"app.register_listener", {{"event", "back-button"}}, nullptr},
                                {"app.remove_listener", {{"event", "back-button"}}, nullptr},
                            });
    // None of the application calls, the listener ones included, leaves a recorded framework call:
    // they are all answered inside the shell.
    EXPECT_TRUE(harness.framework.calls.empty());
}

// Every answer here must be the exact JSON shape the page expects: monitors as name, position,
// size, work area and scale factor; positions as x and y; sizes as width and height.
TEST(FrameworkCalls, WindowQueriesAnswerTheFrameworksShapes) {
    ShellHarness harness;
    // The left monitor spans x 0 to 1919 and y 0 to 1079, and its work area is 40 pixels shorter
    // than the full height (1080 against 1040).
    const json left = {
        {"name", "left"},
        {"position", {{"x", 0}, {"y", 0}}},
        {"size", {{"width", 1920}, {"height", 1080}}},
        {"workArea",
         {{"position", {{"x", 0}, {"y", 0}}}, {"size", {{"width", 1920}, {"height", 1040}}}}},
        {"scaleFactor", 1.0}};
    // The right monitor has no name, so its name is null. It starts at x 1920, where the left one
    // ends, and has scale factor 2.0, which is also the scale factor the main window reports.
    const json right = {
        {"name", nullptr},
        {"position", {{"x", 1920}, {"y", 0}}},
        {"size", {{"width", 5120}, {"height", 2880}}},
        {"workArea",
         {{"position", {{"x", 1920}, {"y", 0}}}, {"size", {{"width", 5120}, {"height", 2800}}}}},
        {"scaleFactor", 2.0}};
    // Most window queries name the window by label. outer_position is also given an empty object
    // and still answers.
    const json main = {{"label", "main"}};
    // The monitor_from_point cases test the edges. (1919, 1079) is the left monitor's last pixel.
    // x 1920.5 is past the left monitor's right edge at 1920 and inside the right monitor. (0,
    // 1080) is one row below the left monitor and left of x 1920, so no monitor holds it and the
    // answer is null.
    expect_answers(harness, {
                                {"window.get_all_windows", json::object(), {"main"}},
                                {"window.scale_factor", main, 2.0},
                                {"window.inner_position", main, {{"x", 10}, {"y", 20}}},
                                {"window.outer_position", json::object(), {{"x", 8}, {"y", 16}}},
                                {"window.inner_size", main, {{"width", 2200}, {"height", 1360}}},
                                {"window.outer_size", main, {{"width", 2204}, {"height", 1368}}},
                                {"window.is_minimizable", main, true},
                                {"window.is_maximizable", main, false},
                                {"window.is_decorated", main, false},
                                {"window.is_closable", main, true},
                                {"window.is_visible", main, true},
                                {"window.is_fullscreen", main, false},
                                {"window.title", main, "Quarn Launcher"},
                                {"window.theme", main, "dark"},
                                {"window.current_monitor", main, right},
                                {"window.primary_monitor", main, left},
                                {"window.available_monitors", main, {left, right}},
                                {"window.monitor_from_point", {{"x", 1919}, {"y", 1079}}, left},
                                {"window.monitor_from_point", {{"x", 1920.5}, {"y", 0}}, right},
                                {"window.monitor_from_point", {{"x", 0}, {"y", 1080}}, nullptr},
                                {"window.cursor_position", main, {{"x", 2000}, {"y", 30}}},
                                {"webview.get_all_webviews",
                                 json::object(),
                                 {{{"label", "main"}, {"windowLabel", "main"}}}},
                                {"webview.webview_position", main, {{"x", 0}, {"y", 0}}},
                                {"webview.webview_size", main, {{"width", 2200}, {"height", 1360}}},
                                {"webview.internal_toggle_devtools", main, nullptr},
                            });
    // Of all these calls, only internal_toggle_devtools acts on the framework. Every other entry
    // is a query and records nothing.
    EXPECT_EQ(harness.framework.calls, std::vector<std::string>{"toggle_devtools"});
}

// Each case fails its argument check before anything is done: an unknown window or webview label,
// a value of the wrong type, a missing required key, or an emit_to target whose kind is unknown or
// lacks a label.
TEST(FrameworkCalls, ArgumentErrorsReachNothing) {
    ShellHarness harness;
    // path.join distinguishes a missing key from a wrong type. Both a plain string and an array
    // holding the number 2 fail with the same "array of strings" text.
    expect_answers(
        harness,
        {
            error("window.title", {{"label", "other"}}, "window `other` not found"),
            error("window.center", {{"label", "settings"}}, "window `settings` not found"),
            error("webview.webview_size", {{"label", "devtools"}}, "webview `devtools` not found"),
            error("window.inner_size", {{"label", 3}},
                  "invalid args `label` for command `window.inner_size`: expected a string"),
            error("path.join", json::object(), "command path.join missing required key paths"),
            error("path.join", {{"paths", "a/b"}},
                  "invalid args `paths` for command `path.join`: expected an array of strings"),
            error("path.join", {{"paths", {"a", 2}}},
                  "invalid args `paths` for command `path.join`: expected an array of strings"),
            error("path.normalize", {{"path", nullptr}},
                  "invalid args `path` for command `path.normalize`: expected a string"),
            error("path.basename", {{"path", "a"}, {"ext", 1}},
                  "invalid args `ext` for command `path.basename`: expected a string"),
            error("window.monitor_from_point", {{"x", "1"}, {"y", 2}},
                  "invalid args `x` for command `window.monitor_from_point`: expected a number"),
            error("event.emit", json::object(), "command event.emit missing required key event"),
            error("event.emit_to", {{"target", {{"kind", "Everything"}}}, {"event", "ping"}},
                  "invalid args `target` for command `event.emit_to`: expected a label or an "
                  "object with a kind and a label"),
            error("event.emit_to", {{"target", {{"kind", "Window"}}}, {"event", "ping"}},
                  "invalid args `target` for command `event.emit_to`: expected a label or an "
                  "object with a kind and a label"),
            error("app.register_listener", json::object(),
                  "command app.register_listener missing required key event"),
        });
    // Because every call was rejected during argument checking, the framework recorded nothing and
    // no event was emitted.
    EXPECT_TRUE(harness.framework.calls.empty());
    EXPECT_TRUE(harness.events.events().empty());
}

// A script's event takes the native side's way to the page, so the page's listeners get it.
TEST(FrameworkCalls, EmitGoesThroughTheApplicationsEventSink) {
    // Each call here answers null, yet only some of them produce an event; the sink's record at
    // the end shows which ones.
    ShellHarness harness;
    // Builds emit_to arguments for the given target, with event "to" and payload 1, so the cases
    // differ only in their target.
    const auto emit_to = [](json target) {
        return json{{"target", std::move(target)}, {"event", "to"}, {"payload", 1}};
    };
    expect_answers(
        harness,
        {
            {"event.emit", {{"event", "ping"}, {"payload", {{"n", 1}}}}, nullptr},
            {"event.emit", {{"event", "bare"}}, nullptr},
            {"event.emit_to", emit_to("main"), nullptr},
            {"event.emit_to", emit_to({{"kind", "Any"}}), nullptr},
            {"event.emit_to", emit_to({{"kind", "WebviewWindow"}, {"label", "main"}}), nullptr},
            {"event.emit_to", emit_to("settings"), nullptr},
            {"event.emit_to", emit_to({{"kind", "App"}}), nullptr},
            {"event.emit_to", emit_to({{"kind", "Window"}, {"label", "other"}}), nullptr},
        });
    using Event = std::pair<std::string, std::string>;
    // Only five events arrive: the two plain emits and the emit_to calls aimed at "main", at kind
    // Any, and at WebviewWindow "main". The calls aimed at "settings", at kind App and at Window
    // "other" answer null but deliver nothing. Payloads are recorded as dumped JSON text, so
    // {"n":1} becomes {"n":1} and a missing payload becomes "null".
    EXPECT_EQ(
        harness.events.events(),
        (std::vector<Event>{
            {"ping", R"({"n":1})"}, {"bare", "null"}, {"to", "1"}, {"to", "1"}, {"to", "1"}}));
}

// The scope comes first: an address outside it starts no program.
TEST(FrameworkCalls, OpenerWithANamedProgram) {
    // The opener may be told to use a named program through `with`. The URL must still pass the
    // scope check, and `with` must be a non-empty string.
    ShellHarness harness;
    // The cases are: an https address with a program name, which is opened; a file URL, which
    // fails the scope check; an empty program name, which is rejected; and an array given for
    // `with`, which is rejected as not a string.
    expect_answers(
        harness,
        {
            {"opener.open_url", {{"url", "https://elderquay.net/"}, {"with", "firefox"}}, nullptr},
            error("opener.open_url", {{"url", "file:///etc/passwd"}, {"with", "firefox"}},
                  "the link opener may not open `file:///etc/passwd`: not in its allowed scope"),
            error("opener.open_url", {{"url", "https://elderquay.net/"}, {"with", ""}},
                  "invalid args `with` for command `opener.open_url`: expected the name of a "
                  "program"),
            error("opener.open_url", {{"url", "https://elderquay.net/"}, {"with", {"sh", "-c"}}},
                  "invalid args `with` for command `opener.open_url`: expected a string"),
        });
    // Only the first call reaches the framework. It is recorded with both the URL and the program
    // name.
    EXPECT_EQ(harness.framework.calls,
              std::vector<std::string>{"open_url https://elderquay.net/ with firefox"});
}

} // namespace
