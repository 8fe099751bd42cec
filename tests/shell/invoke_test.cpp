/*
 * Runs a copied invoke tool as a child process and checks the lines it prints and its exit status.
 * The Invoke fixture copies the tool into "Game Folder" inside a temporary folder and runs it with
 * the temporary folder as its working directory. Answers print as "ok <json>" or "error <json
 * string>", and events print as "event <name> <json>" lines before the answer. The exit status is
 * 0 for an ok answer, 1 for an error answer, and 2, with no output at all, for a bad command line.
 * SlowDownload adds a loopback HTTP server that serves a 4 GiB file slowly, to test cancel
 * requests, stop signals and how staged ".part" files are removed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "invoke_harness.hpp"
#include "support/host.hpp"
#include "support/loopback_server.hpp"
#include "support/run_program.hpp"

namespace {

using testing_support::Invoke;
using testing_support::quoted;
using testing_support::RunningProgram;
using testing_support::Stop;
using testing_support::text;

// Builds the exact refusal line: the word error, the refusal text as a JSON string, and a newline.
std::string not_allowed(const std::string &command) {
    return "error \"command `" + command + "` not allowed by the window's permissions\"\n";
}

// The working directory is the temporary folder, while the tool sits one level below it in "Game
// Folder". The answer must therefore come from the executable's location, not from the working
// directory.
TEST_F(Invoke, InstallDirIsTheToolsFolder) {
    const auto result = run({"get_install_dir"});
    EXPECT_EQ(result.status, 0);
    // The path is printed as a JSON string, so the space and any backslashes appear in JSON form.
    EXPECT_EQ(result.out, "ok " + quoted(text(folder / "Game Folder")) + "\n");
}

// Covers the ways the tool reads its arguments, the windowless error answers, and the permission
// check driven by --window and --origin.
TEST_F(Invoke, AnswersAndStatuses) {
    folder.write("call.json", R"({"args": {}})");
    // A file holding an empty object, used with the "@file" form. It has no "args" key, so
    // download_updates fails exactly as it does with no argument at all.
    folder.write("empty.json", "{}");
    struct Case {
        // The command line after the tool's path. A JSON argument is the call's argument object;
        // "@path" reads that object from a file, and "-" reads it from standard input.
        std::vector<std::string> args;
        // Text written to the tool's standard input. Only the "-" case has any use for it here.
        std::string stdin_text;
        // 0 for an ok answer, 1 for an error answer, including refusals by the permission check.
        int status;
        // The tool's complete standard output, ending in a newline.
        std::string out;
    } const cases[] = {
        {{"cancel_download"}, "", 0, "ok null\n"},
        {{"event.listen", R"({"event":"download-progress"})"}, "", 0, "ok null\n"},
        {{"event.unlisten", R"({"event":"download-progress"})"}, "", 0, "ok null\n"},
        {{"download_updates"},
         "",
         1,
         "error \"command download_updates missing required key args\"\n"},
        {{"download_updates", "@" + text(folder / "empty.json")},
         "",
         1,
         "error \"command download_updates missing required key args\"\n"},
        {{"download_updates", "-"},
         "{}",
         1,
         "error \"command download_updates missing required key args\"\n"},
        {{"window.center"}, "", 1, "error \"no window in this headless tool\"\n"},
        {{"window.start_dragging"}, "", 1, "error \"no window in this headless tool\"\n"},
        {{"opener.open_url", R"({"url":"https://elderquay.net/"})"},
         "",
         1,
         "error \"no system handler in this headless tool\"\n"},
        {{"opener.open_url", R"({"url":"file:///etc/passwd"})"},
         "",
         1,
         "error \"the link opener may not open `file:///etc/passwd`: not in its allowed scope\"\n"},
        {{"window.inner_size"}, "", 1, "error \"no window in this headless tool\"\n"},
        {{"menu.new"}, "", 1, "error \"`menu.new` is not available in this build\"\n"},
        {{"--origin", "https://evil.example", "get_install_dir"},
         "",
         1,
         not_allowed("get_install_dir")},
        {{"--origin", "https://evil.example/index.html", "cancel_download"},
         "",
         1,
         not_allowed("cancel_download")},
        {{"--window", "other", "get_install_dir"}, "", 1, not_allowed("get_install_dir")},
        {{"--window", "main", "--origin", "launcher://localhost/", "get_install_dir"},
         "",
         0,
         "ok " + quoted(text(folder / "Game Folder")) + "\n"},
        {{"window.set_size", R"({"width":10,"height":10})"}, "", 1, not_allowed("window.set_size")},
        {{"window.set_title"}, "", 1, not_allowed("window.set_title")},
        {{"window.hide"}, "", 1, not_allowed("window.hide")},
        {{"opener.open_path"}, "", 1, not_allowed("opener.open_path")},
        {{"greet", R"({"name":"x"})"}, "", 1, not_allowed("greet")},
    };
    for (const auto &c : cases) {
        std::string trace;
        for (const auto &arg : c.args)
            trace += arg + " ";
        SCOPED_TRACE(trace);
        const auto result = run(c.args, c.stdin_text);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.out);
    }
}

// What needs no window is answered as the window answers it; the window's own are not. (The path
// operations, whose answers follow the system's path rules, are tested per system.)
TEST_F(Invoke, WindowlessFrameworkOperations) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } const cases[] = {
        {{"app.name"}, "ok \"launcher\"\n"},
        {{"app.version"}, "ok \"0.1.0\"\n"},
        {{"app.framework_version"}, "ok \"0.1.0\"\n"},
        {{"app.identifier"}, "ok \"com.vantel.launcher\"\n"},
        {{"app.bundle_type"}, "ok null\n"},
        {{"app.register_listener", R"({"event":"back-button"})"}, "ok null\n"},
        {{"event.emit", R"({"event":"ping","payload":{"n":[1,2]}})"},
         "event ping {\"n\":[1,2]}\nok null\n"},
        {{"event.emit", R"({"event":"bare"})"}, "event bare null\nok null\n"},
        {{"event.emit_to", R"({"target":"main","event":"ping","payload":"x"})"},
         "event ping \"x\"\nok null\n"},
        {{"event.emit_to", R"({"target":"settings","event":"ping"})"}, "ok null\n"},
        {{"window.title"}, "error \"no window in this headless tool\"\n"},
        {{"window.get_all_windows"}, "error \"no window in this headless tool\"\n"},
        {{"window.scale_factor"}, "error \"no window in this headless tool\"\n"},
        {{"window.is_decorated"}, "error \"no window in this headless tool\"\n"},
        {{"window.available_monitors"}, "error \"no window in this headless tool\"\n"},
        {{"webview.webview_size"}, "error \"no window in this headless tool\"\n"},
        {{"webview.internal_toggle_devtools"}, "error \"no window in this headless tool\"\n"},
        {{"opener.open_url", R"({"url":"https://elderquay.net/","with":"firefox"})"},
         "error \"no system handler in this headless tool\"\n"},
        {{"opener.open_url", R"({"url":"ftp://example.org/","with":"firefox"})"},
         "error \"the link opener may not open `ftp://example.org/`: not in its allowed scope\"\n"},
        {{"image.new"}, "error \"`image.new` is not available in this build\"\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0]);
        const auto result = run(c.args);
        EXPECT_EQ(result.out, c.out);
        // An answer line starting with "error" must come with status 1, and any other line with
        // status 0. rfind(..., 0) == 0 tests only the prefix.
        EXPECT_EQ(result.status, c.out.rfind("error", 0) == 0 ? 1 : 0);
    }
}

// Each case is a bad command line: no command, an option with no value, options with no command,
// an unknown option, an extra argument, JSON that does not parse, or an "@" file that does not
// exist. All must exit 2 and print nothing.
TEST_F(Invoke, UsageErrorsExitTwoWithoutOutput) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--window"},
        {"--origin"},
        {"--window", "main"},
        {"--bogus", "get_install_dir"},
        {"get_install_dir", "{}", "extra"},
        {"get_install_dir", "{not json"},
        {"get_install_dir", "@" + text(folder / "missing.json")},
    };
    for (const auto &args : cases) {
        std::string trace;
        for (const auto &arg : args)
            trace += arg + " ";
        SCOPED_TRACE(trace);
        const auto result = run(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(Invoke, ACancelRequestBeforeTheCommandRunsIsHeard) {
    // The tool waits for its call on standard input, before any command runs.
    RunningProgram program({tool, "cancel_download", "-"}, folder.path(), true);
    // The cancel must not be sent until the tool is ready to hear it; otherwise the test would not
    // show that a request made before the command starts is caught.
    ASSERT_TRUE(program.listens_for_cancel());
    // The cancel is sent while the tool is still waiting for its call on standard input, so it
    // arrives before cancel_download runs.
    program.cancel();
    program.close_input("{}");
    // The tool still answers the call normally, with "ok null" and status 0.
    EXPECT_EQ(program.read_line(), "ok null");
    EXPECT_EQ(program.wait(), 0);
}

TEST_F(Invoke, KeyFileMustHoldExactly32Bytes) {
    // In a folder whose name is not ASCII: the variable's value reaches the tool as UTF-8.
    const auto keys = folder / platform::path_from_utf8("Schl\xc3\xbcssel");
    // 31 bytes is one short of the required 32.
    const auto short_key = folder.write(keys / "short.key", std::string(31, 'k'));
    // Exactly 32 bytes, the only length accepted.
    const auto good_key = folder.write(keys / "good.key", std::string(32, 'k'));
    // The variable set through this object is seen by the tool runs that follow it.
    testing_support::Environment environment;
    environment.set("LAUNCHER_DOCUMENT_KEY_FILE", text(short_key));
    // A key of the wrong length ends the tool with usage status 2 before the command runs.
    EXPECT_EQ(run({"cancel_download"}).status, 2);
    environment.set("LAUNCHER_DOCUMENT_KEY_FILE", text(keys / "absent.key"));
    // A key file that does not exist is treated the same way.
    EXPECT_EQ(run({"cancel_download"}).status, 2);
    environment.set("LAUNCHER_DOCUMENT_KEY_FILE", text(good_key));
    // With a valid key the same command is answered normally.
    EXPECT_EQ(run({"cancel_download"}).out, "ok null\n");
}

} // namespace

namespace {

// A file far larger than a test ever fetches, sent slowly (the call asks for a speed limit), so
// the tool is surely still downloading when the signal comes.
struct SlowDownload : Invoke {
    // Serves the files the tool downloads. The tool finds it through LAUNCHER_DISTRIBUTION_URL.
    testing_support::LoopbackServer server;
    testing_support::Environment environment;
    // 1ull << 32 is 4294967296 bytes (4 GiB). At about one megabit per second it would take hours
    // to send, so no test ever finishes the download.
    static constexpr std::uint64_t size = 1ull << 32;

    void SetUp() override {
        Invoke::SetUp();
        // The source "game-files" is requested under /game-files/. The body is produced on demand
        // in 64 KiB pieces, so the 4 GiB file never exists in memory.
        server.server().Get(
            "/game-files/big.bin", [](const httplib::Request &, httplib::Response &response) {
                response.set_content_provider(
                    size, "application/octet-stream",
                    [](std::size_t, std::size_t length, httplib::DataSink &sink) {
                        // The piece is made once and reused for every write.
                        static const std::string chunk(64 * 1024, 'x');
                        // Each write is capped at the length the server asks for, so the final
                        // write never sends more than the declared size.
                        return sink.write(chunk.data(), std::min(length, chunk.size()));
                    });
            });
        // The "updates" source serves a 5-byte body, "small", used by the run after a kill.
        server.server().Get("/updates/big.bin",
                            [](const httplib::Request &, httplib::Response &response) {
                                response.set_content("small", "application/octet-stream");
                            });
        server.start();
        // The server must already be started here, so the URL it reports can be handed to the tool
        // through the environment.
        environment.set("LAUNCHER_DISTRIBUTION_URL", server.url());
    }

    // Starts download_updates for one file, big.bin from game-files, with the declared size and a
    // 1 Mbps speed limit. The call is passed as a command-line argument, not through standard
    // input.
    std::unique_ptr<RunningProgram> start_download() {
        const auto call =
            nlohmann::json{{"args",
                            {{"filesToDownload",
                              {{{"path", "big.bin"}, {"source", "game-files"}, {"size", size}}}},
                             {"speedLimitMbps", 1}}}};
        return std::make_unique<RunningProgram>(
            std::vector<std::string>{tool, "download_updates", call.dump()}, folder.path());
    }

    // The staged files in the tool's folder.
    std::vector<std::filesystem::path> staged() const {
        std::vector<std::filesystem::path> found;
        // Staged files are the ".part" entries in the tool's own folder, where the finished file
        // will also go.
        for (const auto &item : std::filesystem::directory_iterator(folder / "Game Folder"))
            if (item.path().extension() == ".part")
                found.push_back(item.path());
        return found;
    }

    // Waits (bounded) until the download in hand has created its staged file: the file-start
    // event comes just before.
    bool staged_file_made() const {
        // Polls 5000 times, 2 ms apart, so it gives up after about ten seconds.
        for (int i = 0; i < 5000; ++i) {
            // Exactly one ".part" file is expected, because the call downloads a single file.
            if (staged().size() == 1)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    void expect_the_stop_removes_the_staged_file(Stop stop) {
        auto program = start_download();
        // Reading up to the first progress event ensures the download is already underway when the
        // stop comes.
        ASSERT_NO_FATAL_FAILURE(wait_for_progress(*program));
        // The staged file must exist before the stop; otherwise its absence afterwards would prove
        // nothing.
        ASSERT_TRUE(staged_file_made());
        program->stop(stop);
        // An empty line means the output has ended; the remaining lines are read without being
        // checked.
        while (!program->read_line().empty()) {
        }
        // The exit status expected for this kind of stop is computed by status_after for the
        // platform.
        EXPECT_EQ(program->wait(), testing_support::status_after(stop));
        EXPECT_TRUE(staged().empty());
    }

    // Reads up to the first progress event.
    static void wait_for_progress(RunningProgram &program) {
        for (;;) {
            const auto line = program.read_line();
            // A failed ASSERT only returns from this helper, so callers wrap each call in
            // ASSERT_NO_FATAL_FAILURE to stop the test as well.
            ASSERT_FALSE(line.empty()) << "the tool ended before any progress";
            // Any other line before the first progress event, for example a file-start event, is
            // skipped.
            if (line.rfind("event download-progress {", 0) == 0)
                return;
        }
    }
};

TEST_F(SlowDownload, ACancelRequestCancelsTheRunningDownload) {
    auto program = start_download();
    ASSERT_NO_FATAL_FAILURE(wait_for_progress(*program));
    // A cancel request, unlike a stop, lets the tool finish its answer.
    program->cancel();
    std::vector<std::string> rest;
    for (auto line = program->read_line(); !line.empty(); line = program->read_line()) {
        rest.push_back(line);
    }
    // A cancelled download is an error answer, so the status is 1.
    EXPECT_EQ(program->wait(), 1);
    ASSERT_GE(rest.size(), 2u);
    // The last two lines must be a failed download-complete event with error "cancelled", followed
    // by the error answer.
    EXPECT_EQ(rest[rest.size() - 2],
              R"(event download-complete {"success":false,"error":"cancelled"})");
    EXPECT_EQ(rest.back(), R"(error "Download cancelled")");
}

// After a terminate stop the tool prints no answer and no completion event.
TEST_F(SlowDownload, AStopRequestEndsTheToolAtOnce) {
    auto program = start_download();
    ASSERT_NO_FATAL_FAILURE(wait_for_progress(*program));
    program->stop(Stop::terminate);
    for (auto line = program->read_line(); !line.empty(); line = program->read_line()) {
        // Any lines that still arrive must be progress events printed before the stop took effect.
        EXPECT_NE(line.rfind("event download-progress", 0), std::string::npos) << line;
    }
    EXPECT_EQ(program->wait(), testing_support::status_after(Stop::terminate));
}

TEST_F(SlowDownload, AStopRequestRemovesTheStagedFileInHand) {
    expect_the_stop_removes_the_staged_file(Stop::terminate);
}

TEST_F(SlowDownload, AConsoleInterruptRemovesTheStagedFileInHand) {
    if (testing_support::running_under_wine())
        GTEST_SKIP() << "Wine cannot deliver a console control event to another process "
                        "(GenerateConsoleCtrlEvent fails)";
    // The interrupt must clean up just as the terminate stop does.
    expect_the_stop_removes_the_staged_file(Stop::interrupt);
}

TEST_F(SlowDownload, AKilledRunLeavesNothingBehindTheNextRun) {
    auto program = start_download();
    ASSERT_NO_FATAL_FAILURE(wait_for_progress(*program));
    ASSERT_TRUE(staged_file_made());
    // A kill gives the tool no chance to clean up, so the staged file stays behind.
    program->stop(Stop::kill);
    EXPECT_EQ(program->wait(), testing_support::status_after(Stop::kill));
    ASSERT_EQ(staged().size(), 1u); // nothing could remove it

    // The second run fetches big.bin from the updates source, which serves 5 bytes, matching the
    // declared size of 5.
    const auto call = nlohmann::json{
        {"args",
         {{"filesToDownload", {{{"path", "big.bin"}, {"source", "updates"}, {"size", 5}}}}}}};
    const auto result = run({"download_updates", call.dump()});
    EXPECT_EQ(result.status, 0) << result.out;
    // The second run removes the stale ".part" file left by the killed run, instead of leaving it
    // or stumbling over it.
    EXPECT_TRUE(staged().empty());
    // The finished file takes its final name in the tool's folder and holds the served body.
    EXPECT_EQ(folder.read("Game Folder/big.bin"), "small");
}

} // namespace
