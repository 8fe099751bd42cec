/*
 * Test doubles and a harness for driving shell commands in one process. QueuedMainThread holds
 * posted work until the test runs it. RecordingFramework notes each framework action by name and
 * answers every query with fixed values. ShellHarness builds a runtime from these parts, issues
 * calls whose replies it collects in order, and pumps the queue until the expected number of
 * answers has arrived.
 */
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/framework_operations.hpp"
#include "platform/main_thread.hpp"
#include "platform/task_runtime.hpp"
#include "shell/command_table.hpp"
#include "shell/identity.hpp"
#include "shell/permissions.hpp"
#include "support/command_context.hpp"
#include "support/recording_events.hpp"

namespace testing_support {

// The main thread of a test: work posted from anywhere waits in a queue until the test drains it.
class QueuedMainThread : public platform::MainThread {
public:
    // Safe to call from any thread. It wakes a waiter in run_next.
    void post(std::function<void()> work) override {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(work));
        }
        ready_.notify_all();
    }

    // Runs what is queued now; returns how much ran.
    int run_pending() {
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex_);
            // The queue is swapped out under the lock and run afterwards. Work posted while the
            // batch runs waits for the next drain, and running it cannot deadlock on the mutex.
            batch.swap(queue_);
        }
        for (auto &work : batch)
            work();
        return static_cast<int>(batch.size());
    }

    // Blocks until something is posted, then runs it.
    void run_next() {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            // The predicate guards against spurious wakeups. The work runs after the lock is
            // released, so it may post again.
            ready_.wait(lock, [this] { return !queue_.empty(); });
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
};

// Records which framework operation ran; every one succeeds, the queries with the values below.
class RecordingFramework : public platform::FrameworkOperations {
public:
    std::vector<std::string> calls;
    // These are the fixed answers to window_geometry, window_flags and monitors. Tests may change
    // them before calling.
    platform::WindowGeometry geometry{2, {10, 20}, {8, 16}, {2200, 1360}, {2204, 1368}};
    platform::WindowFlags flags{.minimizable = true, .closable = true, .visible = true};
    platform::Monitors shown_monitors{
        {{"left", {0, 0}, {1920, 1080}, {0, 0}, {1920, 1040}, 1},
         {std::nullopt, {1920, 0}, {5120, 2880}, {1920, 0}, {5120, 2800}, 2}},
        1,
        0};

    support::Result<> center_window() override { return note("center"); }
    support::Result<> minimize_window() override { return note("minimize"); }
    support::Result<> close_window() override { return note("close"); }
    support::Result<> start_dragging() override { return note("start_dragging"); }
    support::Result<> toggle_maximize() override { return note("toggle_maximize"); }
    support::Result<std::vector<std::string>> window_labels() override {
        return std::vector<std::string>{"main"};
    }
    support::Result<platform::WindowGeometry> window_geometry() override { return geometry; }
    support::Result<platform::WindowFlags> window_flags() override { return flags; }
    support::Result<std::string> window_title() override { return std::string("Quarn Launcher"); }
    support::Result<platform::Theme> window_theme() override { return platform::Theme::dark; }
    support::Result<platform::Monitors> monitors() override { return shown_monitors; }
    support::Result<platform::Position> cursor_position() override {
        return platform::Position{2000, 30};
    }
    support::Result<platform::WebviewGeometry> webview_geometry() override {
        return platform::WebviewGeometry{{0, 0}, {2200, 1360}};
    }
    support::Result<> toggle_devtools() override { return note("toggle_devtools"); }
    support::Result<> open_url(const std::string &url,
                               const std::optional<std::string> &program) override {
        // Recorded as "open_url <url>", with " with <program>" added when a program is given.
        return note("open_url " + url + (program ? " with " + *program : ""));
    }
    support::Result<> listen(const std::string &event) override { return note("listen " + event); }
    support::Result<> unlisten(const std::string &event) override {
        return note("unlisten " + event);
    }

private:
    // Every recorded action succeeds with an empty result.
    support::Result<> note(std::string call) {
        calls.push_back(std::move(call));
        return {};
    }
};

// Everything a call needs, with answers collected in order.
struct ShellHarness {
    // Members are initialized in declaration order, and runtime holds these members, so it must
    // stay declared after all of them.
    shell::PermissionAuthority permissions = shell::build_permission_authority();
    shell::ApplicationInfo application{"launcher", "0.1.0", "com.vantel.launcher", "0.1.0"};
    RecordingEvents events;
    support::CommandContext context;
    QueuedMainThread main_thread;
    platform::TaskRuntime tasks;
    RecordingFramework framework;
    shell::ShellRuntime runtime{permissions, application, context, main_thread, tasks, framework};
    // Replies are appended in arrival order, whether they are successes or errors.
    std::vector<support::Result<std::string>> answers;

    // The command context reports events to the recorder.
    ShellHarness() { context.events = &events; }

    // The reply callback captures this, so calls must not outlive the harness. Window and URL
    // default to the main window and the launcher's index page.
    shell::IncomingCall call(std::string command, nlohmann::json args = nlohmann::json::object(),
                             std::string window = "main",
                             std::string url = "launcher://localhost/index.html") {
        return shell::IncomingCall{
            std::move(command), std::move(args), std::move(window), std::move(url),
            [this](support::Result<std::string> answer) { answers.push_back(std::move(answer)); }};
    }

    // Drains the main thread until n answers have arrived in all.
    void wait_for_answers(std::size_t n) {
        main_thread.run_pending();
        while (answers.size() < n)
            main_thread.run_next();
    }
};

} // namespace testing_support
