#include "shell/framework_calls.hpp"

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell/call_router.hpp"
#include "shell_harness.hpp"

namespace {

using nlohmann::json;
using testing_support::ShellHarness;

struct Case {
    const char *command;
    json args;
    json answer; // or the error text, when `error` is set
    bool error = false;
};

// Each call through the router, as the page makes it; its one answer against the expected.
void expect_answers(ShellHarness &harness, const std::vector<Case> &cases) {
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
        harness.answers.clear();
        shell::handle_call(harness.call(c.command, c.args), harness.runtime);
        ASSERT_EQ(harness.answers.size(), 1u);
        const auto &answer = harness.answers[0];
        if (c.error) {
            ASSERT_FALSE(answer.has_value()) << *answer;
            EXPECT_EQ(answer.error(), c.answer.get<std::string>());
        } else {
            ASSERT_TRUE(answer.has_value()) << answer.error();
            EXPECT_EQ(json::parse(*answer), c.answer);
        }
    }
}

Case error(const char *command, json args, const char *text) {
    return {command, std::move(args), text, true};
}

TEST(FrameworkCalls, ApplicationInformationAndPaths) {
    ShellHarness harness;
    expect_answers(harness,
                   {
                       {"app.name", json::object(), "launcher"},
                       {"app.version", json::object(), "0.1.0"},
                       {"app.framework_version", json::object(), "0.1.0"},
                       {"app.identifier", json::object(), "com.vantel.launcher"},
                       {"app.bundle_type", json::object(), nullptr},
                       {"app.register_listener", {{"event", "back-button"}}, nullptr},
                       {"app.remove_listener", {{"event", "back-button"}}, nullptr},
                       {"path.normalize", {{"path", "a/./b/../c/"}}, "a/c"},
                       {"path.join", {{"paths", {"/games", "quarn", "../Data"}}}, "/games/Data"},
                       {"path.resolve", {{"paths", {"/games", "quarn", "/etc"}}}, "/etc"},
                       {"path.dirname", {{"path", "/games/quarn/Wow.exe"}}, "/games/quarn"},
                       {"path.basename", {{"path", "/games/quarn/Wow.exe"}}, "Wow.exe"},
                       {"path.basename", {{"path", "/a/Wow.exe"}, {"ext", ".exe"}}, "Wow"},
                       {"path.extname", {{"path", "/games/quarn/Wow.exe"}}, ".exe"},
                       {"path.is_absolute", {{"path", "/games"}}, true},
                       {"path.is_absolute", {{"path", "games"}}, false},
                   });
    EXPECT_TRUE(harness.framework.calls.empty());
}

// Sets variables for one test and puts back what was there.
class Environment {
public:
    void set(const char *name, const char *value) {
        if (!saved_.count(name)) {
            const char *old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        ::setenv(name, value, 1);
    }
    ~Environment() {
        for (const auto &[name, value] : saved_)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(FrameworkCalls, BaseFoldersAreTheUsersFoldersNamedByTheIdentifier) {
    Environment environment;
    environment.set("XDG_CONFIG_HOME", "/xdg/config");
    environment.set("XDG_DATA_HOME", "/xdg/data");
    environment.set("XDG_CACHE_HOME", "/xdg/cache");
    ShellHarness harness;
    const auto folder = [](const char *name) { return json{{"directory", name}}; };
    expect_answers(
        harness,
        {
            {"path.resolve_directory", folder("appConfig"), "/xdg/config/com.vantel.launcher"},
            {"path.resolve_directory", folder("appData"), "/xdg/data/com.vantel.launcher"},
            {"path.resolve_directory", folder("appLocalData"), "/xdg/data/com.vantel.launcher"},
            {"path.resolve_directory", folder("appCache"), "/xdg/cache/com.vantel.launcher"},
            {"path.resolve_directory", folder("appLog"), "/xdg/data/com.vantel.launcher/logs"},
            {"path.resolve_directory",
             {{"directory", "appData"}, {"path", "notes/../settings.json"}},
             "/xdg/data/com.vantel.launcher/settings.json"},
            error("path.resolve_directory", folder("home"),
                  "invalid args `directory` for command `path.resolve_directory`: expected one of "
                  "appConfig, appData, appLocalData, appCache, appLog"),
        });
}

TEST(FrameworkCalls, WindowQueriesAnswerTheFrameworksShapes) {
    ShellHarness harness;
    const json left = {
        {"name", "left"},
        {"position", {{"x", 0}, {"y", 0}}},
        {"size", {{"width", 1920}, {"height", 1080}}},
        {"workArea",
         {{"position", {{"x", 0}, {"y", 0}}}, {"size", {{"width", 1920}, {"height", 1040}}}}},
        {"scaleFactor", 1.0}};
    const json right = {
        {"name", nullptr},
        {"position", {{"x", 1920}, {"y", 0}}},
        {"size", {{"width", 5120}, {"height", 2880}}},
        {"workArea",
         {{"position", {{"x", 1920}, {"y", 0}}}, {"size", {{"width", 5120}, {"height", 2800}}}}},
        {"scaleFactor", 2.0}};
    const json main = {{"label", "main"}};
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
    EXPECT_EQ(harness.framework.calls, std::vector<std::string>{"toggle_devtools"});
}

TEST(FrameworkCalls, ArgumentErrorsReachNothing) {
    ShellHarness harness;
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
    EXPECT_TRUE(harness.framework.calls.empty());
    EXPECT_TRUE(harness.events.events().empty());
}

// A script's event takes the native side's way to the page, so the page's listeners get it.
TEST(FrameworkCalls, EmitGoesThroughTheApplicationsEventSink) {
    ShellHarness harness;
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
    EXPECT_EQ(
        harness.events.events(),
        (std::vector<Event>{
            {"ping", R"({"n":1})"}, {"bare", "null"}, {"to", "1"}, {"to", "1"}, {"to", "1"}}));
}

// The scope comes first: an address outside it starts no program.
TEST(FrameworkCalls, OpenerWithANamedProgram) {
    ShellHarness harness;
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
    EXPECT_EQ(harness.framework.calls,
              std::vector<std::string>{"open_url https://elderquay.net/ with firefox"});
}

} // namespace
