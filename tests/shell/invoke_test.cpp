#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "run_program.hpp"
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

    ProgramRun run(std::vector<std::string> args, const std::string& stdin_text = {}) {
        args.insert(args.begin(), tool);
        return run_program(args, folder.path(), stdin_text);
    }
};

std::string not_allowed(const std::string& command) {
    return "error \"command `" + command + "` not allowed by the window's permissions\"\n";
}

TEST_F(Invoke, InstallDirIsTheToolsFolder) {
    const auto result = run({"get_install_dir"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "ok \"" + (folder / "Game Folder").string() + "\"\n");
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
        {{"download_updates"}, "", 1, "error \"command download_updates missing required key args\"\n"},
        {{"download_updates", "@" + (folder / "empty.json").string()}, "", 1,
         "error \"command download_updates missing required key args\"\n"},
        {{"download_updates", "-"}, "{}", 1,
         "error \"command download_updates missing required key args\"\n"},
        {{"window.center"}, "", 1, "error \"no window in this headless tool\"\n"},
        {{"window.start_dragging"}, "", 1, "error \"no window in this headless tool\"\n"},
        {{"opener.open_url", R"({"url":"https://elderquay.net/"})"}, "", 1,
         "error \"no system handler in this headless tool\"\n"},
        {{"opener.open_url", R"({"url":"file:///etc/passwd"})"}, "", 1,
         "error \"the link opener may not open `file:///etc/passwd`: not in its allowed scope\"\n"},
        {{"window.inner_size"}, "", 1, "error \"`window.inner_size` is not available in this build\"\n"},
        {{"--origin", "https://evil.example", "get_install_dir"}, "", 1, not_allowed("get_install_dir")},
        {{"--origin", "https://evil.example/index.html", "cancel_download"}, "", 1,
         not_allowed("cancel_download")},
        {{"--window", "other", "get_install_dir"}, "", 1, not_allowed("get_install_dir")},
        {{"--window", "main", "--origin", "launcher://localhost/", "get_install_dir"}, "", 0,
         "ok \"" + (folder / "Game Folder").string() + "\"\n"},
        {{"window.set_size", R"({"width":10,"height":10})"}, "", 1, not_allowed("window.set_size")},
        {{"window.set_title"}, "", 1, not_allowed("window.set_title")},
        {{"window.hide"}, "", 1, not_allowed("window.hide")},
        {{"opener.open_path"}, "", 1, not_allowed("opener.open_path")},
        {{"greet", R"({"name":"x"})"}, "", 1, not_allowed("greet")},
    };
    for (const auto& c : cases) {
        std::string trace;
        for (const auto& arg : c.args) trace += arg + " ";
        SCOPED_TRACE(trace);
        const auto result = run(c.args, c.stdin_text);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.out);
    }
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
    for (const auto& args : cases) {
        std::string trace;
        for (const auto& arg : args) trace += arg + " ";
        SCOPED_TRACE(trace);
        const auto result = run(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
    }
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
