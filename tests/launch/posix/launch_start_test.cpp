/*
 * Tests the POSIX start of the game and platform::start_detached_process. write_game stores a
 * shell script as Wow.exe with execute permission. One test checks that a start the system refuses
 * is reported with the system's message and number, while the realm files stay written. Another
 * runs a script that records its working directory, argument count, an inherited variable, its pid
 * and its open descriptors; the test then checks that record and that the process was reaped.
 */
#include "launch/launch_game.hpp"

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/process.hpp"
#include "tests/launch/launch_harness.hpp"

// The game's start as this system makes it: a program file with execute permission, started with
// the launcher's environment and nothing else of it.
namespace {

namespace fs = std::filesystem;
using testing_support::config_content;
using testing_support::launch;
using testing_support::realmlist_content;
using testing_support::TempDir;
using testing_support::wait_until;

void write_game(const TempDir &dir, const std::string &script) {
    const auto path = dir.write("Wow.exe", script);
    // owner_all gives the owner read, write and execute, which is enough for the start.
    fs::permissions(path, fs::perms::owner_all);
}

// A folder and a file without execute permission both come back as error 13; the realm files are
// written before the start is tried.
TEST(LaunchGame, FailedStartNamesTheSystemError) {
    struct Case {
        const char *name;
        void (*make_game)(const TempDir &);
    };
    const Case cases[] = {
        {"a folder named Wow.exe",
         [](const TempDir &dir) { fs::create_directory(dir / "Wow.exe"); }},
        {"Wow.exe without execute permission",
         [](const TempDir &dir) { dir.write("Wow.exe", "#!/bin/sh\nexit 0\n"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.make_game(dir);
        const auto answer = launch(dir);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), "Failed to launch Wow.exe: Permission denied (os error 13)");
        // The realm lines stay written.
        EXPECT_EQ(dir.read("WTF/Config.wtf"), config_content);
        EXPECT_EQ(dir.read("Data/enUS/realmlist.wtf"), realmlist_content);
    }
}

TEST(LaunchGame, GameStartsInTheLauncherDirectoryWithNothingExtra) {
    TempDir dir;
    write_game(dir, "#!/bin/sh\n"
                    "{ pwd; echo \"args:$#\"; echo \"env:$LAUNCH_TEST_MARK\"; echo \"pid:$$\";\n"
                    "  ls -l /proc/$$/fd; } > record.tmp\n"
                    "mv record.tmp record.txt\n");
    testing_support::Environment environment;
    // The value the game must report as inherited from the launcher's environment.
    environment.set("LAUNCH_TEST_MARK", "inherited");
    // A descriptor the launcher holds open without close-on-exec must not reach the game.
    const auto marker = dir.write("launcher-secret.fd", "");
    const int marker_fd = ::open(marker.c_str(), O_RDONLY);
    // A number of at least 3 lies past stdin, stdout and stderr. It is opened without O_CLOEXEC,
    // so only the launcher's own handling keeps it from the child.
    ASSERT_GE(marker_fd, 3);

    const auto answer = launch(dir);
    ::close(marker_fd);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, "null");

    ASSERT_TRUE(wait_until([&] { return fs::exists(dir / "record.txt"); }));
    const std::string record = dir.read("record.txt");
    const std::string cwd = fs::canonical(dir.path()).string();
    // The script's first line is pwd; it is compared with the canonical path because the temporary
    // path may pass through symbolic links.
    EXPECT_EQ(record.substr(0, record.find('\n')), cwd);
    EXPECT_NE(record.find("\nargs:0\n"), std::string::npos) << record;
    EXPECT_NE(record.find("\nenv:inherited\n"), std::string::npos) << record;
    EXPECT_EQ(record.find("launcher-secret.fd"), std::string::npos) << record;

    // Once the game has ended, the launcher has reaped it: no zombie stays in the process table.
    const auto pid_at = record.find("\npid:") + 5;
    // For a record holding "\npid:4242\n", pid_at points past the five characters of "\npid:" and
    // the substring is "4242".
    const std::string pid = record.substr(pid_at, record.find('\n', pid_at) - pid_at);
    ASSERT_FALSE(pid.empty());
    // /proc/<pid> stays while an unreaped child remains; wait_until allows about 2000 × 5 ms, or
    // 10 s.
    EXPECT_TRUE(wait_until([&] { return !fs::exists(fs::path("/proc") / pid); }))
        << "process " << pid << " was not reaped";
}

// A direct call without launch_game, so the error carries no "Failed to launch" prefix; a missing
// program gives error 2.
TEST(StartDetachedProcess, MissingProgramIsReported) {
    TempDir dir;
    const auto started = platform::start_detached_process(dir / "absent", dir.path());
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "No such file or directory (os error 2)");
}

} // namespace
