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

#include "run_program.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::ProgramRun;
using testing_support::run_program;

// The tool runs from a folder of its own, which is then its launcher directory.
struct Invoke : ::testing::Test {
    testing_support::TempDir folder;
    std::string tool;

    void SetUp() override {
        tool = testing_support::copy_program(LAUNCHER_INVOKE, folder / "Game Folder").string();
    }

    ProgramRun run(std::vector<std::string> args, const std::string &stdin_text = {}) {
        args.insert(args.begin(), tool);
        return run_program(args, folder.path(), stdin_text);
    }
};

std::string not_allowed(const std::string &command) {
    return "error \"command `" + command + "` not allowed by the window's permissions\"\n";
}

TEST_F(Invoke, InstallDirIsTheToolsFolder) {
    const auto result = run({"get_install_dir"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "ok \"" + (folder / "Game Folder").string() + "\"\n");
}

TEST_F(Invoke, ALinkInAnotherGameFolderWorksOnThatFolder) {
    const auto linked = folder / "Linked Game";
    std::filesystem::create_directories(linked);
    std::filesystem::create_symlink(tool, linked / "launcher-invoke");
    for (const auto &started_as :
         {(linked / "launcher-invoke").string(), std::string("./launcher-invoke")}) {
        SCOPED_TRACE(started_as);
        const auto result = run_program({started_as, "get_install_dir"}, linked);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "ok \"" + linked.string() + "\"\n");
    }
}

TEST_F(Invoke, AnswersAndStatuses) {
    folder.write("call.json", R"({"args": {}})");
    folder.write("empty.json", "{}");
    struct Case {
        std::vector<std::string> args;
        std::string stdin_text;
        int status;
        std::string out;
    } const cases[] = {
        {{"cancel_download"}, "", 0, "ok null\n"},
        {{"event.listen", R"({"event":"download-progress"})"}, "", 0, "ok null\n"},
        {{"event.unlisten", R"({"event":"download-progress"})"}, "", 0, "ok null\n"},
        {{"download_updates"},
         "",
         1,
         "error \"command download_updates missing required key args\"\n"},
        {{"download_updates", "@" + (folder / "empty.json").string()},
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
         "ok \"" + (folder / "Game Folder").string() + "\"\n"},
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

// What needs no window is answered as the window answers it; the window's own are not.
TEST_F(Invoke, WindowlessFrameworkOperations) {
    const std::string data = (folder / "data").string();
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    const std::string here = folder.path().string();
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
        {{"path.join", R"({"paths":["a","b/../c"]})"}, "ok \"a/c\"\n"},
        {{"path.resolve", R"({"paths":["x","y/"]})"}, "ok \"" + here + "/x/y\"\n"},
        {{"path.resolve_directory", R"({"directory":"appData","path":"notes.txt"})"},
         "ok \"" + data + "/com.vantel.launcher/notes.txt\"\n"},
        {{"path.dirname", R"({"path":"/a/b"})"}, "ok \"/a\"\n"},
        {{"path.basename", R"({"path":"/a/b.txt","ext":".txt"})"}, "ok \"b\"\n"},
        {{"path.extname", R"({"path":"b.txt"})"}, "ok \".txt\"\n"},
        {{"path.normalize", R"({"path":"a//b/./"})"}, "ok \"a/b\"\n"},
        {{"path.is_absolute", R"({"path":"a"})"}, "ok false\n"},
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
        EXPECT_EQ(result.status, c.out.rfind("error", 0) == 0 ? 1 : 0);
    }
    ::unsetenv("XDG_DATA_HOME");
}

TEST_F(Invoke, UsageErrorsExitTwoWithoutOutput) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--window"},
        {"--origin"},
        {"--window", "main"},
        {"--bogus", "get_install_dir"},
        {"get_install_dir", "{}", "extra"},
        {"get_install_dir", "{not json"},
        {"get_install_dir", "@" + (folder / "missing.json").string()},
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

TEST_F(Invoke, ASignalBeforeTheCommandRunsIsHeard) {
    // The tool waits for its call on standard input, before any command runs.
    testing_support::RunningProgram program({tool, "cancel_download", "-"}, folder.path(), true);
    ASSERT_TRUE(program.catches(SIGUSR1));
    program.signal(SIGUSR1);
    program.close_input("{}");
    EXPECT_EQ(program.read_line(), "ok null");
    EXPECT_EQ(program.wait(), 0);
}

TEST_F(Invoke, KeyFileMustHoldExactly32Bytes) {
    const auto short_key = folder.write("short.key", std::string(31, 'k'));
    const auto good_key = folder.write("good.key", std::string(32, 'k'));
    ::setenv("LAUNCHER_DOCUMENT_KEY_FILE", short_key.c_str(), 1);
    EXPECT_EQ(run({"cancel_download"}).status, 2);
    ::setenv("LAUNCHER_DOCUMENT_KEY_FILE", (folder / "absent.key").c_str(), 1);
    EXPECT_EQ(run({"cancel_download"}).status, 2);
    ::setenv("LAUNCHER_DOCUMENT_KEY_FILE", good_key.c_str(), 1);
    EXPECT_EQ(run({"cancel_download"}).out, "ok null\n");
    ::unsetenv("LAUNCHER_DOCUMENT_KEY_FILE");
}

} // namespace

namespace {

// A file far larger than a test ever fetches, sent slowly (the call asks for a speed limit), so
// the tool is surely still downloading when the signal comes.
struct SlowDownload : Invoke {
    testing_support::LoopbackServer server;
    static constexpr std::uint64_t size = 1ull << 32;

    void SetUp() override {
        Invoke::SetUp();
        server.server().Get(
            "/game-files/big.bin", [](const httplib::Request &, httplib::Response &response) {
                response.set_content_provider(
                    size, "application/octet-stream",
                    [](std::size_t, std::size_t length, httplib::DataSink &sink) {
                        static const std::string chunk(64 * 1024, 'x');
                        return sink.write(chunk.data(), std::min(length, chunk.size()));
                    });
            });
        server.server().Get("/updates/big.bin",
                            [](const httplib::Request &, httplib::Response &response) {
                                response.set_content("small", "application/octet-stream");
                            });
        server.start();
        ::setenv("LAUNCHER_DISTRIBUTION_URL", server.url().c_str(), 1);
    }
    void TearDown() override { ::unsetenv("LAUNCHER_DISTRIBUTION_URL"); }

    std::unique_ptr<testing_support::RunningProgram> start_download() {
        const auto call =
            nlohmann::json{{"args",
                            {{"filesToDownload",
                              {{{"path", "big.bin"}, {"source", "game-files"}, {"size", size}}}},
                             {"speedLimitMbps", 1}}}};
        return std::make_unique<testing_support::RunningProgram>(
            std::vector<std::string>{tool, "download_updates", call.dump()}, folder.path());
    }

    // The staged files in the tool's folder.
    std::vector<std::filesystem::path> staged() const {
        std::vector<std::filesystem::path> found;
        for (const auto &item : std::filesystem::directory_iterator(folder / "Game Folder"))
            if (item.path().extension() == ".part")
                found.push_back(item.path());
        return found;
    }

    // Waits (bounded) until the download in hand has created its staged file: the file-start
    // event comes just before.
    bool staged_file_made() const {
        for (int i = 0; i < 5000; ++i) {
            if (staged().size() == 1)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // Reads up to the first progress event.
    static void wait_for_progress(testing_support::RunningProgram &program) {
        for (;;) {
            const auto line = program.read_line();
            ASSERT_FALSE(line.empty()) << "the tool ended before any progress";
            if (line.rfind("event download-progress {", 0) == 0)
                return;
        }
    }
};

TEST_F(SlowDownload, Sigusr1CancelsTheRunningDownload) {
    auto program = start_download();
    ASSERT_NO_FATAL_FAILURE(wait_for_progress(*program));
    program->signal(SIGUSR1);
    std::vector<std::string> rest;
    for (auto line = program->read_line(); !line.empty(); line = program->read_line()) {
        rest.push_back(line);
    }
    EXPECT_EQ(program->wait(), 1);
    ASSERT_GE(rest.size(), 2u);
    EXPECT_EQ(rest[rest.size() - 2],
              R"(event download-complete {"success":false,"error":"cancelled"})");
    EXPECT_EQ(rest.back(), R"(error "Download cancelled")");
}

TEST_F(SlowDownload, SigtermEndsTheToolAtOnce) {
    auto program = start_download();
    ASSERT_NO_FATAL_FAILURE(wait_for_progress(*program));
    program->signal(SIGTERM);
    for (auto line = program->read_line(); !line.empty(); line = program->read_line()) {
        EXPECT_NE(line.rfind("event download-progress", 0), std::string::npos) << line;
    }
    EXPECT_EQ(program->wait(), 128 + SIGTERM);
}

TEST_F(SlowDownload, StopSignalsRemoveTheStagedFileInHand) {
    for (const int stop : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(stop);
        auto program = start_download();
        ASSERT_NO_FATAL_FAILURE(wait_for_progress(*program));
        ASSERT_TRUE(staged_file_made());
        program->signal(stop);
        while (!program->read_line().empty()) {
        }
        EXPECT_EQ(program->wait(), 128 + stop);
        EXPECT_TRUE(staged().empty());
    }
}

TEST_F(SlowDownload, AKilledRunLeavesNothingBehindTheNextRun) {
    auto program = start_download();
    ASSERT_NO_FATAL_FAILURE(wait_for_progress(*program));
    ASSERT_TRUE(staged_file_made());
    program->signal(SIGKILL);
    EXPECT_EQ(program->wait(), 128 + SIGKILL);
    ASSERT_EQ(staged().size(), 1u); // nothing could remove it

    const auto call = nlohmann::json{
        {"args",
         {{"filesToDownload", {{{"path", "big.bin"}, {"source", "updates"}, {"size", 5}}}}}}};
    const auto result = run({"download_updates", call.dump()});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_TRUE(staged().empty());
    EXPECT_EQ(folder.read("Game Folder/big.bin"), "small");
}

} // namespace
