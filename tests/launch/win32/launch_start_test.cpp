/*
 * Tests the Windows start of the game. One test checks that a start Windows refuses returns the
 * system's message and code, accepting Wine's wording, after the realm files are already written.
 * Another copies platform_probe.exe as Wow.exe into a folder whose name has blanks and non-ASCII
 * letters, and passes it a named event and a record path through the environment. Once the event
 * is signalled, the test reads the record to check the quoted command line, working directory and
 * inherited variable, and that Config.wtf was written.
 */
#include "launch/launch_game.hpp"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/executable_path.hpp"
#include "platform/path_text.hpp"
#include "tests/launch/launch_harness.hpp"

// The game's start as Windows makes it: CreateProcessW with the quoted path, the launcher folder
// as working directory, the launcher's environment, and the system's own words for a failure.
namespace {

namespace fs = std::filesystem;
using testing_support::config_content;
using testing_support::launch;
using testing_support::realmlist_content;
using testing_support::TempDir;

// The UTF-8 form of a path, for comparison with the probe's record and the expected messages.
std::string text(const fs::path &path) {
    return platform::path_to_utf8(path).value();
}

// The expected text is chosen at run time, since the same refusal reads differently under Wine.
TEST(LaunchGame, FailedStartNamesTheSystemError) {
    const bool wine = testing_support::running_under_wine();
    struct Case {
        const char *name;
        void (*make_game)(const TempDir &);
        std::string windows_text;
        std::string wine_text; // Wine words its messages, and one code, differently
    } const cases[] = {
        {"a folder named Wow.exe",
         [](const TempDir &dir) { fs::create_directory(dir / "Wow.exe"); },
         "Access is denied. (os error 5)", "Invalid handle. (os error 6)"},
        {"a Wow.exe that is no program",
         [](const TempDir &dir) { dir.write("Wow.exe", "not a program\r\n"); },
         "%1 is not a valid Win32 application. (os error 193)",
         "Bad EXE format for %1. (os error 193)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.make_game(dir);
        const auto answer = launch(dir);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(),
                  "Failed to launch Wow.exe: " + (wine ? c.wine_text : c.windows_text));
        // The realm lines stay written.
        EXPECT_EQ(dir.read("WTF/Config.wtf"), config_content);
        EXPECT_EQ(dir.read("Data/enUS/realmlist.wtf"), realmlist_content);
    }
}

// Deleter for unique_ptr, so the event handle is closed when the test ends, including on an early
// ASSERT return.
struct HandleClose {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleClose>;

// What the probe wrote about itself, by key.
std::map<std::string, std::string> read_record(const fs::path &file) {
    // Each line splits at its first '=', so a value may itself contain '='; lines without one are
    // ignored, and a repeated key keeps its last value.
    std::map<std::string, std::string> record;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        if (const auto equals = line.find('='); equals != std::string::npos)
            record[line.substr(0, equals)] = line.substr(equals + 1);
    return record;
}

TEST(LaunchGame, GameStartsQuotedInTheLauncherDirectoryWithItsEnvironment) {
    TempDir temp;
    // The folder of a player's game, with blanks and letters beyond ASCII in its name.
    const fs::path dir = temp / platform::path_from_utf8("Games \xc3\x9c"
                                                         "bung \xe6\xb8\xb8\xe6\x88\x8f");
    fs::create_directories(dir);
    // platform_probe.exe is looked for beside the running test executable.
    fs::copy_file(platform::executable_path().value().parent_path() / "platform_probe.exe",
                  dir / "Wow.exe");
    // The event name carries this process's id, so test runs at the same time do not share one
    // event.
    const std::wstring done_name =
        L"launcher-launch-done-" + std::to_wstring(GetCurrentProcessId());
    // Manual reset and initially unsignalled, so once the probe signals, the event stays set for
    // the wait below.
    const Handle done(CreateEventW(nullptr, TRUE, FALSE, done_name.c_str()));
    const fs::path record_file = temp / "record.txt";
    testing_support::Environment environment;
    environment.set("LAUNCHER_PROBE_DONE", platform::path_to_utf8(done_name).value());
    environment.set("LAUNCHER_PROBE_RECORD", text(record_file));
    environment.set("LAUNCHER_PROBE_MARKER", "inherited \xc3\xbc");

    auto context = testing_support::context_for(dir);
    const auto answer = launch::launch_game(nlohmann::json::object(), context);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, "null");
    // The record is read only after the probe has signalled, so it is complete; the wait gives up
    // after 30 s.
    ASSERT_EQ(WaitForSingleObject(done.get(), 30000), WAIT_OBJECT_0);

    const auto record = read_record(record_file);
    // The command line is exactly the quoted program path with no arguments; the quotes keep the
    // blanks in the folder name from splitting it.
    EXPECT_EQ(record.at("command_line"), "\"" + text(dir / "Wow.exe") + "\"");
    EXPECT_EQ(record.at("working_dir"), text(dir));
    EXPECT_EQ(record.at("marker"), "inherited \xc3\xbc");
    std::ifstream config(dir / "WTF" / "Config.wtf", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(config), {}), config_content);
}

} // namespace
