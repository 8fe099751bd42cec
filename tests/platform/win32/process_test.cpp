/*
 * Tests starting the game as a detached process on Windows, with the probe program copied into a
 * game folder as Wow.exe. ProbeRun puts into this process's environment the names the probe reads,
 * and makes a named done event and an inheritable canary event. Its start method makes a pipe this
 * process's standard output only while start_detached_process runs. Waiting on the done event
 * comes before reading the pipe, and the record file is parsed afterwards into key and value. The
 * tests cover the command line, the working folder, the environment, handle inheritance, relative
 * program paths and failure messages.
 */
#include "platform/process.hpp"

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/executable_path.hpp"
#include "platform/path_text.hpp"
#include "support/temp_dir.hpp"
#include "tests/support/host.hpp"

namespace {

namespace fs = std::filesystem;

// Deleter that lets unique_ptr close a Win32 handle; Handle below owns one this way.
struct HandleClose {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleClose>;

// UTF-8 form of a path, for comparing with the UTF-8 text that the probe recorded.
std::string text(const fs::path &path) {
    return platform::path_to_utf8(path).value();
}

// The probe program, built beside this test.
fs::path probe_program() {
    return platform::executable_path().value().parent_path() / "platform_probe.exe";
}

// What the probe wrote about itself, by key.
std::map<std::string, std::string> read_record(const fs::path &file) {
    std::map<std::string, std::string> record;
    std::ifstream in(file, std::ios::binary);
    const std::string content(std::istreambuf_iterator<char>(in), {});
    std::size_t start = 0;
    // Splits the content on newlines; a line without '=' is skipped, and a repeated key keeps its
    // last value.
    while (start < content.size()) {
        const std::size_t end = content.find('\n', start);
        // With no final newline, end is npos and substr takes the rest of the content.
        const std::string line = content.substr(start, end - start);
        // Only the first '=' splits, so "marker=a=b" gives the key marker and the value a=b.
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            record[line.substr(0, equals)] = line.substr(equals + 1);
        // When there is no further newline, start jumps to the end, and the loop stops.
        start = end == std::string::npos ? content.size() : end + 1;
    }
    return record;
}

// Starts the probe as the launcher starts the game, with the test's standard output on a pipe,
// and waits until it has written its record. Answers what it printed.
class ProbeRun {
public:
    // record.txt goes in the game folder's parent, so it does not sit beside the copied program.
    explicit ProbeRun(const fs::path &folder) : record_(folder.parent_path() / "record.txt") {
        const std::wstring done_name =
            L"launcher-probe-done-" + std::to_wstring(GetCurrentProcessId());
        // Manual-reset and created unsignalled; the name carries this process's id, so test
        // processes running side by side use different events.
        done_.reset(CreateEventW(nullptr, TRUE, FALSE, done_name.c_str()));
        // The probe reads both names from its own environment.
        SetEnvironmentVariableW(L"LAUNCHER_PROBE_DONE", done_name.c_str());
        SetEnvironmentVariableW(L"LAUNCHER_PROBE_RECORD", record_.c_str());

        // A handle the game must not get: inheritable, and set so that the probe can tell it.
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        // Created already set, so the probe's zero-time wait succeeds only if the number it is
        // given is an open handle in its own process.
        canary_.reset(CreateEventW(&inheritable, TRUE, TRUE, nullptr));
        // The handle's number goes to the probe as decimal text, which it parses back with
        // wcstoull.
        SetEnvironmentVariableW(
            L"LAUNCHER_PROBE_CANARY",
            std::to_wstring(reinterpret_cast<std::uintptr_t>(canary_.get())).c_str());
    }

    support::Result<> start(const fs::path &program, const fs::path &working_dir) {
        HANDLE read_end = nullptr;
        HANDLE write_end = nullptr;
        // With no security attributes, neither end of the pipe is created inheritable.
        EXPECT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
        output_.reset(read_end);
        const HANDLE own_output = GetStdHandle(STD_OUTPUT_HANDLE);
        // The write end is the standard output only for the length of the start call, and this
        // process's own is put back right after it.
        SetStdHandle(STD_OUTPUT_HANDLE, write_end);
        auto started = platform::start_detached_process(program, working_dir);
        SetStdHandle(STD_OUTPUT_HANDLE, own_output);
        // Closing this process's copy of the write end lets the read loop below end once no writer
        // remains.
        CloseHandle(write_end);
        return started;
    }

    // The plain start that passes on every inheritable handle: shows that the probe can tell.
    bool start_passing_every_handle(const fs::path &program, const fs::path &working_dir) {
        // The program path is quoted as the first word of the command line.
        std::wstring command_line = L"\"" + program.native() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES; // and no streams: its hello goes nowhere
        PROCESS_INFORMATION started{};
        // Passing TRUE for inheritance hands on every inheritable handle, the canary included.
        if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0,
                            nullptr, working_dir.c_str(), &startup, &started))
            return false;
        // The done event alone tells when the probe has finished, so neither handle is kept.
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
        return true;
    }

    // Waits at most 30 seconds for the probe to set the done event.
    void wait() { EXPECT_EQ(WaitForSingleObject(done_.get(), 30000), WAIT_OBJECT_0); }

    // What the probe printed and wrote; bounded, so a probe that never runs fails the test.
    std::string wait_and_read_output() {
        wait();
        std::string printed;
        char buffer[256];
        DWORD got = 0;
        // ReadFile fails or reads zero bytes once no write end is left, which ends the loop.
        while (ReadFile(output_.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
            printed.append(buffer, got);
        return printed;
    }

    std::map<std::string, std::string> record() const { return read_record(record_); }

private:
    // Where the probe writes its record.
    fs::path record_;
    // Named event that the probe sets when it has written its record.
    Handle done_;
    // Kept open for the whole run, so the number given to the probe names a live handle.
    Handle canary_;
    // Read end of the pipe that served as the probe's standard output.
    Handle output_;
};

TEST(StartDetachedProcess, StartsTheQuotedProgramInItsFolderWithEnvironmentAndStreams) {
    testing_support::TempDir temp;
    // A folder name with a space and non-ASCII characters, to test quoting and UTF-16 paths.
    const fs::path folder =
        temp / platform::path_from_utf8("Game Folder \xC3\xBC \xE6\xB8\xB8\xE6\x88\x8F");
    fs::create_directories(folder);
    const fs::path game = folder / "Wow.exe";
    fs::copy_file(probe_program(), game);
    // Set in this process before the start, so it can reach the probe only through the environment
    // that the game is given.
    SetEnvironmentVariableW(L"LAUNCHER_PROBE_MARKER", L"from the launcher \u00fc");

    ProbeRun run(folder);
    auto started = run.start(game, folder);
    ASSERT_TRUE(started.has_value()) << started.error();
    EXPECT_EQ(run.wait_and_read_output(), "hello from the game\n");

    const auto record = run.record();
    // The command line is the quoted program path alone, with no arguments.
    EXPECT_EQ(record.at("command_line"), "\"" + text(game) + "\"");
    EXPECT_EQ(record.at("working_dir"), text(folder));
    EXPECT_EQ(record.at("executable"), text(game));
    // The resource folder is expected to be the one that holds the copied program.
    EXPECT_EQ(record.at("resource_dir"), text(folder));
    EXPECT_EQ(record.at("marker"), "from the launcher \xC3\xBC");
}

TEST(StartDetachedProcess, TheGameGetsNoOtherHandleOfTheLauncher) {
    testing_support::TempDir temp;
    const fs::path folder = temp / "game";
    fs::create_directories(folder);
    fs::copy_file(probe_program(), folder / "Wow.exe");

    // The control run shows the probe sees the canary when every handle is inherited, so an
    // "absent" below can only come from the start function.
    ProbeRun control(folder);
    ASSERT_TRUE(control.start_passing_every_handle(folder / "Wow.exe", folder));
    control.wait();
    EXPECT_EQ(control.record().at("canary"), "inherited");

    ProbeRun run(folder);
    auto started = run.start(folder / "Wow.exe", folder);
    ASSERT_TRUE(started.has_value()) << started.error();
    run.wait_and_read_output();
    EXPECT_EQ(run.record().at("canary"), "absent");
}

TEST(StartDetachedProcess, ARelativeProgramIsTakenFromTheLaunchersWorkingDirectory) {
    testing_support::TempDir temp;
    const fs::path folder = temp / "game";
    fs::create_directories(folder);
    fs::create_directories(temp / "elsewhere");
    fs::copy_file(probe_program(), folder / "Wow.exe");
    const fs::path before = fs::current_path();
    // The launcher's working directory becomes temp while the game runs in elsewhere, so the
    // relative path must resolve against the launcher's.
    fs::current_path(temp.path());

    ProbeRun run(folder);
    auto started = run.start("game\\Wow.exe", temp / "elsewhere");
    // Put back before any assertion can leave the test.
    fs::current_path(before);
    ASSERT_TRUE(started.has_value()) << started.error();
    run.wait_and_read_output();
    const auto record = run.record();
    // The probe receives the absolute, quoted path in its command line.
    EXPECT_EQ(record.at("command_line"), "\"" + text(folder / "Wow.exe") + "\"");
    EXPECT_EQ(record.at("working_dir"), text(temp / "elsewhere"));
}

TEST(StartDetachedProcess, FailuresAnswerTheSystemsMessageAndNumber) {
    testing_support::TempDir temp;
    // A folder named Wow.exe gives a different failure than a missing file does.
    fs::create_directories(temp / "folder" / "Wow.exe");
    const bool wine = testing_support::running_under_wine();
    struct Case {
        const char *name;
        fs::path program;
        std::string windows_text;
        std::string wine_text; // Wine words its messages, and one code, differently
    } cases[] = {
        {"missing", temp / "Wow.exe", "The system cannot find the file specified. (os error 2)",
         "File not found. (os error 2)"},
        {"a folder", temp / "folder" / "Wow.exe", "Access is denied. (os error 5)",
         "Invalid handle. (os error 6)"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        auto started = platform::start_detached_process(row.program, temp.path());
        ASSERT_FALSE(started.has_value());
        // Each message ends with the system's error number in parentheses.
        EXPECT_EQ(started.error(), wine ? row.wine_text : row.windows_text);
    }
}

} // namespace
