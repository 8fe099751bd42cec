/*
 * Tests shell::dispatch_command through a ShellHarness. It checks which command names are
 * accepted, which commands answer inside the call, and which post their answer to the main thread.
 * The fixture points the settings at a loopback server and the launcher directory at a temporary
 * folder. Answers collect in harness.answers; task commands are awaited with wait_for_answers, and
 * run_pending then runs the main thread's queue. Errors are compared by their exact text,
 * including running out of memory and refused args.
 */
#include <gtest/gtest.h>

#include <new>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/command_table.hpp"
#include "shell_harness.hpp"
#include "support/host.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::ShellHarness;

// A server that knows nothing, so any command that reaches the network ends quickly.
struct CommandTable : ::testing::Test {
    ShellHarness harness;
    testing_support::TempDir folder;
    testing_support::LoopbackServer server;

    // The server starts before its URL is read into the settings.
    void SetUp() override {
        server.start();
        harness.context.settings.distribution_base_url = server.url();
        // A document key 32 characters long.
        harness.context.settings.document_key = std::string(32, 'k');
        harness.context.settings.realm_host = "localhost";
        // The launcher directory is a callable, so later tests replace it to answer a path without
        // a UTF-8 form, to fail or to throw.
        harness.context.launcher_dir = [this]() -> support::Result<std::filesystem::path> {
            return folder.path();
        };
    }

    // The bool tells whether the name was a known command; any answer arrives through the harness.
    bool dispatch(shell::IncomingCall call) {
        return shell::dispatch_command(call, harness.runtime);
    }
};

TEST_F(CommandTable, MatchesWholeNamesExactly) {
    // Other case, surrounding spaces, a prefix, a trailing newline, a near-miss suffix and the
    // empty name are all refused.
    const char *const names[] = {"Get_install_dir",
                                 "GET_INSTALL_DIR",
                                 "get_install_dir ",
                                 " get_install_dir",
                                 "get_install",
                                 "cancel_download\n",
                                 "download_update",
                                 "check_for_updates2",
                                 "greet",
                                 ""};
    for (const auto *name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(dispatch(harness.call(name)));
    }
    // Running the queue afterwards shows that no refused name posted an answer for later either.
    harness.main_thread.run_pending();
    EXPECT_TRUE(harness.answers.empty());
}

TEST_F(CommandTable, InstantCommandsAnswerInsideTheCall) {
    ASSERT_TRUE(dispatch(harness.call("get_install_dir")));
    ASSERT_EQ(harness.answers.size(), 1u);
    // The folder's path is answered as a JSON string.
    EXPECT_EQ(harness.answers[0].value(), nlohmann::json(folder.path().string()).dump());

    // A second call gives the same answer.
    ASSERT_TRUE(dispatch(harness.call("get_install_dir")));
    EXPECT_EQ(harness.answers[1].value(), harness.answers[0].value());
}

TEST_F(CommandTable, InstallDirWithoutUtf8FormIsInvalidPath) {
    harness.context.launcher_dir = []() -> support::Result<std::filesystem::path> {
        return testing_support::path_without_utf8_form();
    };
    ASSERT_TRUE(dispatch(harness.call("get_install_dir")));
    EXPECT_EQ(harness.answers.at(0).error(), "Invalid path");

    // An error from the launcher-directory callable is passed on unchanged.
    harness.context.launcher_dir = []() -> support::Result<std::filesystem::path> {
        return support::fail("Failed to resolve launcher directory: no resource directory");
    };
    ASSERT_TRUE(dispatch(harness.call("get_install_dir")));
    EXPECT_EQ(harness.answers.at(1).error(),
              "Failed to resolve launcher directory: no resource directory");
}

TEST_F(CommandTable, CancelDownloadSetsTheSharedFlagAndAnswersNullEveryTime) {
    // The harness and the command share this flag, so the test sees what the command stores.
    const auto flag = harness.context.cancel_flag.flag;
    ASSERT_FALSE(flag->load());
    // Cancelling twice shows it does not toggle: the flag stays set, and each call answers null.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(dispatch(harness.call("cancel_download")));
        ASSERT_EQ(harness.answers.size(), static_cast<std::size_t>(i + 1));
        EXPECT_EQ(harness.answers.back().value(), "null");
        EXPECT_TRUE(flag->load());
    }
}

TEST_F(CommandTable, TaskCommandsAnswerLaterOnTheMainThreadExactlyOnce) {
    const char *const tasks[] = {"check_for_updates", "repair_check", "download_updates",
                                 "fetch_articles", "launch_game"};
    for (const auto *name : tasks) {
        SCOPED_TRACE(name);
        harness.answers.clear();
        // Each call carries an args object, so commands that require one are not refused for
        // lacking it.
        ASSERT_TRUE(dispatch(harness.call(name, {{"args", {{"mode", "quick"}}}})));
        // Posted to the main thread, so nothing is answered before the queue runs.
        EXPECT_TRUE(harness.answers.empty());
        harness.wait_for_answers(1);
        // Running the queue after the wait adds no second answer: each task answers exactly once.
        harness.main_thread.run_pending();
        EXPECT_EQ(harness.answers.size(), 1u);
    }
}

TEST_F(CommandTable, ATaskThatRunsOutOfMemoryStillAnswersInWords) {
    harness.context.launcher_dir = []() -> support::Result<std::filesystem::path> {
        // The throw happens inside the task, and the answer turns it into an error that names the
        // command.
        throw std::bad_alloc();
    };
    ASSERT_TRUE(dispatch(harness.call("check_for_updates")));
    harness.wait_for_answers(1);
    ASSERT_EQ(harness.answers.size(), 1u);
    EXPECT_EQ(harness.answers[0].error(), "Not enough memory to run check_for_updates");
}

TEST_F(CommandTable, TwoTasksAtOnceBothAnswer) {
    // Two tasks are in flight together, and each answers once.
    ASSERT_TRUE(dispatch(harness.call("fetch_articles")));
    ASSERT_TRUE(dispatch(harness.call("check_for_updates")));
    harness.wait_for_answers(2);
    harness.main_thread.run_pending();
    EXPECT_EQ(harness.answers.size(), 2u);
}

TEST_F(CommandTable, MissingArgsIsRefusedBeforeTheBodyAndKeepsTheFlag) {
    struct Case {
        const char *command;
        nlohmann::json call;
        const char *error;
    } const cases[] = {
        {"download_updates", nlohmann::json::object(),
         "command download_updates missing required key args"},
        {"repair_check", nlohmann::json::object(),
         "command repair_check missing required key args"},
        {"download_updates", "raw bytes",
         "invalid args `args` for command `download_updates`: the call's arguments are not a JSON "
         "object"},
    };
    // Each case runs with the cancel flag both clear and set, to show that refused args leave it
    // as it was.
    for (const bool flag_value : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.command) + " " + c.call.dump());
            harness.answers.clear();
            harness.context.cancel_flag.flag->store(flag_value);
            // For example, download_updates called with the string "raw bytes" answers that the
            // call's arguments are not a JSON object.
            ASSERT_TRUE(dispatch(harness.call(c.command, c.call)));
            harness.wait_for_answers(1);
            EXPECT_EQ(harness.answers[0].error(), c.error);
            EXPECT_EQ(harness.context.cancel_flag.flag->load(), flag_value);
        }
    }
}

TEST_F(CommandTable, ArgsRefusedByTheReaderNameKeyAndCommand) {
    for (const auto *command : {"download_updates", "repair_check"}) {
        SCOPED_TRACE(command);
        harness.answers.clear();
        // args holds a number, which the reader refuses.
        ASSERT_TRUE(dispatch(harness.call(command, {{"args", 42}})));
        harness.wait_for_answers(1);
        const auto &error = harness.answers[0].error();
        // rfind from position 0 tests for a prefix: the part naming key and command is fixed, and
        // the reader's own reason after it is not checked.
        EXPECT_EQ(error.rfind(fmt::format("invalid args `args` for command `{}`: ", command), 0),
                  0u)
            << error;
    }
}

} // namespace
