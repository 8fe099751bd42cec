/*
 * Tests the permission authority from build_permission_authority: its per-command grants, its
 * manifests, its check on command, window label and page URL, its window label globs and its
 * opener scope. The CallRouter tests go through ShellHarness and show the order inside
 * handle_call: the permission check first, then the command table or the framework. A refused call
 * records no framework call, leaves the cancel flag unset, and queues nothing on the main thread.
 * One test edits harness.permissions to show that passing the check does not by itself make a
 * command exist.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/call_router.hpp"
#include "shell/permissions.hpp"
#include "shell_harness.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::ShellHarness;

const std::string local_page = "launcher://localhost/index.html";

// Grants are keyed by command name. Names without a dot are counted under "application", and the
// others under the family before the dot.
TEST(Permissions, GrantsOfMainAreTheResolvedOperationsByFamily) {
    const auto authority = shell::build_permission_authority();
    std::map<std::string, int> by_family;
    for (const auto &[key, grants] : authority.grants) {
        const auto dot = key.find('.');
        by_family[dot == std::string::npos ? "application" : key.substr(0, dot)]++;
        // Every command has exactly one grant, limited to local pages and to the window pattern
        // "main".
        ASSERT_EQ(grants.size(), 1u) << key;
        EXPECT_TRUE(grants[0].local_origin_only) << key;
        EXPECT_EQ(grants[0].window_patterns, std::vector<std::string>{"main"}) << key;
    }
    // The family counts add up to 7+7+4+5+22+8+1+11+4+30+2 = 101, the total checked next.
    const std::map<std::string, int> expected = {
        {"application", 7}, {"app", 7},   {"event", 4},   {"image", 5},   {"menu", 22}, {"path", 8},
        {"resources", 1},   {"tray", 11}, {"webview", 4}, {"window", 30}, {"opener", 2}};
    EXPECT_EQ(by_family, expected);
    EXPECT_EQ(authority.grants.size(), 101u);
    // The opener scope holds four scheme patterns; opener_allows is tested against them further
    // down.
    EXPECT_EQ(authority.opener_scope_allow,
              (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
}

TEST(Permissions, ManifestsHoldTheirPermissionCounts) {
    const auto authority = shell::build_permission_authority();
    // Eleven listed manifests plus "__app__", which is checked separately.
    ASSERT_EQ(authority.manifests.size(), 12u);
    std::size_t total = 0;
    for (const auto &[key, manifest] : authority.manifests)
        total += manifest.permissions.size();
    // The sum is 0+28+8+10+44+16+2+22+36+152+7 from the cases, plus 6 from "__app__": 331.
    EXPECT_EQ(total, 331u);

    struct Case {
        const char *key;
        std::size_t permissions;
        std::size_t default_set;
    } const cases[] = {{"core", 0, 9},           {"core:app", 28, 7},   {"core:event", 8, 4},
                       {"core:image", 10, 5},    {"core:menu", 44, 22}, {"core:path", 16, 8},
                       {"core:resources", 2, 1}, {"core:tray", 22, 11}, {"core:webview", 36, 4},
                       {"core:window", 152, 26}, {"opener", 7, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        const auto &manifest = authority.manifests.at(c.key);
        EXPECT_EQ(manifest.permissions.size(), c.permissions);
        ASSERT_TRUE(manifest.default_set.has_value());
        EXPECT_EQ(manifest.default_set->size(), c.default_set);
    }
    // The application's own manifest has six permissions and no default set. One of them allows
    // both download_updates and cancel_download.
    const auto &app = authority.manifests.at("__app__");
    EXPECT_EQ(app.permissions.size(), 6u);
    EXPECT_FALSE(app.default_set.has_value());
    EXPECT_EQ(app.permissions.at("allow-download-updates").allowed_commands,
              (std::vector<std::string>{"download_updates", "cancel_download"}));
}

TEST(Permissions, CheckAdmitsOnlyLocalPagesOfMain) {
    const auto authority = shell::build_permission_authority();
    struct Case {
        const char *command;
        const char *window;
        const char *url;
        bool allowed;
    } const cases[] = {
        {"check_for_updates", "main", "launcher://localhost/index.html", true},
        {"cancel_download", "main", "launcher://localhost/", true},
        {"window.center", "main", "launcher://localhost", true},
        {"window.toggle_maximize", "main", "launcher://localhost/news?x=1", true},
        {"opener.open_url", "main", "launcher://localhost/index.html#top", true},
        {"path.join", "main", "launcher://localhost/index.html", true},
        {"window.set_size", "main", "launcher://localhost/index.html", false},
        {"window.set_position", "main", "launcher://localhost/index.html", false},
        {"window.set_title", "main", "launcher://localhost/index.html", false},
        {"window.hide", "main", "launcher://localhost/index.html", false},
        {"window.maximize", "main", "launcher://localhost/index.html", false},
        {"webview.set_webview_zoom", "main", "launcher://localhost/index.html", false},
        {"opener.open_path", "main", "launcher://localhost/index.html", false},
        {"greet", "main", "launcher://localhost/index.html", false},
        {"check_for_updates", "main", "https://evil.example/index.html", false},
        {"check_for_updates", "main", "http://localhost/index.html", false},
        {"check_for_updates", "main", "launcher://localhost.evil.example/", false},
        {"check_for_updates", "main", "launcher://localhost:8080/", false},
        {"check_for_updates", "main", "launcher://evil@localhost/", false},
        {"check_for_updates", "main", "LAUNCHER://localhost/", false},
        {"check_for_updates", "main", "", false},
        {"check_for_updates", "Main", "launcher://localhost/index.html", false},
        {"check_for_updates", "main2", "launcher://localhost/index.html", false},
        {"check_for_updates", "", "launcher://localhost/index.html", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.window + " " + c.url);
        // A refusal always carries the same text, so a caller cannot tell whether the command, the
        // window or the origin failed.
        const auto checked = authority.check(c.command, c.window, c.url);
        EXPECT_EQ(checked.has_value(), c.allowed);
        if (!c.allowed) {
            EXPECT_EQ(
                checked.error(),
                fmt::format("command `{}` not allowed by the window's permissions", c.command));
        }
    }
}

// `*` matches any run of characters, including none, and `?` matches exactly one. The pattern must
// cover the whole label: "a*b" fails on "aXbYc" because "c" is left over, while "a*b*c" matches
// "aXbYbc" by letting the second `*` take "Y".
TEST(Permissions, WindowPatternsAreGlobs) {
    struct Case {
        const char *pattern;
        const char *label;
        bool matches;
    } const cases[] = {
        {"main", "main", true},    {"main", "mainx", false}, {"main", "mai", false},
        {"m*", "main", true},      {"m*", "m", true},        {"*n", "main", true},
        {"m?in", "main", true},    {"m?in", "min", false},   {"*a*i*", "main", true},
        {"a*b*c", "aXbYbc", true}, {"a*b*c", "aXbYc", true}, {"a*b", "aXbYc", false},
        {"*", "", true},           {"?", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.label);
        EXPECT_EQ(shell::window_label_matches(c.pattern, c.label), c.matches);
    }
}

TEST(Permissions, OpenerScopeHasFourSchemes) {
    const auto authority = shell::build_permission_authority();
    struct Case {
        const char *url;
        bool allowed;
    } const cases[] = {
        {"https://elderquay.net/", true},
        {"http://example.org/a?b#c", true},
        {"mailto:someone@example.org", true},
        {"tel:+123", true},
        {"file:///etc/passwd", false},
        {"ftp://example.org/", false},
        {"javascript:alert(1)", false},
        {"data:text/html,hi", false},
        {"launcher://localhost/", false},
        {"https:example.org", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(authority.opener_allows(c.url), c.allowed);
    }
}

// handle_call: the check comes first; refused calls reach neither the table nor the framework.
TEST(CallRouter, EachApplicationCommandReachesTheTable) {
    ShellHarness harness;
    testing_support::TempDir folder;
    // Any task that makes a network request goes to a local address.
    harness.context.settings.distribution_base_url = "http://127.0.0.1:9/";
    // Tasks that use the install folder get the temporary folder.
    harness.context.launcher_dir = [&]() -> support::Result<std::filesystem::path> {
        return folder.path();
    };
    const char *const commands[] = {"cancel_download", "check_for_updates", "download_updates",
                                    "fetch_articles",  "get_install_dir",   "launch_game",
                                    "repair_check"};
    for (const auto *command : commands) {
        SCOPED_TRACE(command);
        harness.answers.clear();
        // Without "args" every task either runs or answers the argument error: never a refusal.
        shell::handle_call(harness.call(command, {{"args", {{"mode", "quick"}}}}), harness.runtime);
        // Task commands may answer after handle_call returns, so the test waits for the answer.
        harness.wait_for_answers(1);
        // Any error is accepted except "not found" and a refusal; those would mean the command was
        // missing from the table or the grants.
        if (!harness.answers[0]) {
            const auto &error = harness.answers[0].error();
            EXPECT_NE(error, fmt::format("command `{}` not found", command));
            EXPECT_NE(error,
                      fmt::format("command `{}` not allowed by the window's permissions", command));
        }
    }
}

// An unknown command gets the refusal text, not "not found", because the permission check runs
// before the table lookup.
TEST(CallRouter, RefusalsComeBeforeTheTableAndTheFramework) {
    ShellHarness harness;
    struct Case {
        const char *command;
        const char *window;
        const char *url;
    } const cases[] = {
        {"window.set_size", "main", "launcher://localhost/index.html"},
        {"window.set_title", "main", "launcher://localhost/index.html"},
        {"window.hide", "main", "launcher://localhost/index.html"},
        {"opener.open_path", "main", "launcher://localhost/index.html"},
        {"greet", "main", "launcher://localhost/index.html"},
        {"no_such_command", "main", "launcher://localhost/index.html"},
        {"cancel_download", "main", "https://evil.example/"},
        {"window.center", "main", "https://evil.example/"},
        {"cancel_download", "other", "launcher://localhost/index.html"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        harness.answers.clear();
        shell::handle_call(harness.call(c.command, nlohmann::json::object(), c.window, c.url),
                           harness.runtime);
        ASSERT_EQ(harness.answers.size(), 1u);
        EXPECT_EQ(harness.answers[0].error(),
                  fmt::format("command `{}` not allowed by the window's permissions", c.command));
    }
    EXPECT_TRUE(harness.framework.calls.empty());
    // The refused cancel_download never reached the task that would set the cancel flag.
    EXPECT_FALSE(harness.context.cancel_flag.flag->load());
    // No work was queued on the main thread for any refused call.
    EXPECT_EQ(harness.main_thread.run_pending(), 0);
}

TEST(CallRouter, FrameworkOperationsGoToTheFramework) {
    ShellHarness harness;
    struct Case {
        const char *command;
        nlohmann::json args;
        const char *recorded;
    } const cases[] = {
        {"window.center", nlohmann::json::object(), "center"},
        {"window.minimize", nlohmann::json::object(), "minimize"},
        {"window.close", nlohmann::json::object(), "close"},
        {"window.start_dragging", nlohmann::json::object(), "start_dragging"},
        {"window.toggle_maximize", nlohmann::json::object(), "toggle_maximize"},
        {"event.listen", {{"event", "download-progress"}}, "listen download-progress"},
        {"event.unlisten", {{"event", "download-progress"}}, "unlisten download-progress"},
        {"opener.open_url", {{"url", "https://elderquay.net/"}}, "open_url https://elderquay.net/"},
        {"opener.open_url", {{"url", "mailto:a@b.example"}}, "open_url mailto:a@b.example"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        harness.answers.clear();
        // Calls are cleared for each case, so every case must record exactly its own line.
        harness.framework.calls.clear();
        shell::handle_call(harness.call(c.command, c.args), harness.runtime);
        ASSERT_EQ(harness.answers.size(), 1u);
        // Each framework action answers the JSON text "null".
        EXPECT_EQ(harness.answers[0].value(), "null");
        EXPECT_EQ(harness.framework.calls, std::vector<std::string>{c.recorded});
    }
}

TEST(CallRouter, FrameworkOperationErrors) {
    ShellHarness harness;
    struct Case {
        const char *command;
        nlohmann::json args;
        const char *error;
    } const cases[] = {
        {"opener.open_url",
         {{"url", "file:///etc/passwd"}},
         "the link opener may not open `file:///etc/passwd`: not in its allowed scope"},
        {"opener.open_url",
         {{"url", "ftp://example.org/"}},
         "the link opener may not open `ftp://example.org/`: not in its allowed scope"},
        {"opener.open_url",
         {{"url", "javascript:alert(1)"}},
         "the link opener may not open `javascript:alert(1)`: not in its allowed scope"},
        {"opener.open_url", nlohmann::json::object(),
         "command opener.open_url missing required key url"},
        {"event.listen",
         {{"event", 3}},
         "invalid args `event` for command `event.listen`: expected a string"},
        {"menu.new", nlohmann::json::object(), "`menu.new` is not available in this build"},
        {"tray.new", nlohmann::json::object(), "`tray.new` is not available in this build"},
        {"image.new", nlohmann::json::object(), "`image.new` is not available in this build"},
        {"resources.close", nlohmann::json::object(),
         "`resources.close` is not available in this build"},
        {"opener.reveal_item_in_dir",
         {{"paths", {"/tmp"}}},
         "`opener.reveal_item_in_dir` is not available in this build"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        harness.answers.clear();
        shell::handle_call(harness.call(c.command, c.args), harness.runtime);
        ASSERT_EQ(harness.answers.size(), 1u);
        EXPECT_EQ(harness.answers[0].error(), c.error);
    }
    // Scope failures, bad arguments and unavailable families all fail before any framework call is
    // recorded.
    EXPECT_TRUE(harness.framework.calls.empty());
}

TEST(CallRouter, AGrantedNameOutsideTheTableIsNotFound) {
    ShellHarness harness;
    // Adds a grant for greet with the same shape as the built ones, so greet passes the permission
    // check.
    harness.permissions.grants["greet"] = {shell::CommandGrant{true, {"main"}}};
    shell::handle_call(harness.call("greet"), harness.runtime);
    ASSERT_EQ(harness.answers.size(), 1u);
    // Having passed the check, greet reaches the table lookup, which has no entry for it and
    // answers "not found".
    EXPECT_EQ(harness.answers[0].error(), "command `greet` not found");
}

} // namespace
