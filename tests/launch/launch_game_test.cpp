#include "launch/launch_game.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/process.hpp"
#include "tests/support/fifo.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

const std::string config_content = "SET realmList \"logon.test\"\n";
const std::string realmlist_content = "set realmlist logon.test\n";

support::CommandContext context_for(const fs::path &dir) {
    support::CommandContext context;
    context.settings.realm_host = "logon.test";
    context.launcher_dir = [dir]() -> support::Result<fs::path> { return dir; };
    return context;
}

support::Result<std::string> launch(const TempDir &dir) {
    auto context = context_for(dir.path());
    return launch::launch_game(nlohmann::json::object(), context);
}

// A real program, so that nothing is left to read from the folder once the start has returned.
void copy_true_as_game(const TempDir &dir) {
    fs::copy_file("/bin/true", dir / "Wow.exe");
}

void write_game(const TempDir &dir, const std::string &script) {
    const auto path = dir.write("Wow.exe", script);
    fs::permissions(path, fs::perms::owner_all);
}

std::vector<fs::path> listing(const fs::path &dir) {
    std::vector<fs::path> paths;
    for (const auto &entry : fs::recursive_directory_iterator(dir)) {
        paths.push_back(fs::relative(entry.path(), dir));
    }
    return paths;
}

// The game runs detached, so its traces can only be waited for; the bound keeps a fault from
// hanging the suite.
template <class Done> bool wait_until(Done done) {
    for (int i = 0; i < 2000; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(LaunchGame, LauncherDirectoryErrorPassesUnchanged) {
    support::CommandContext context;
    context.launcher_dir = []() -> support::Result<fs::path> {
        return support::fail_text("Failed to resolve the directory: boom");
    };
    const auto answer = launch::launch_game(nlohmann::json::object(), context);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Failed to resolve the directory: boom");
}

TEST(LaunchGame, MissingGameTouchesNothing) {
    TempDir dir;
    dir.write("WTF/Config.wtf", "SET realmList \"old\"\n");
    const auto answer = launch(dir);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Wow.exe not found in the launcher directory.");
    EXPECT_EQ(listing(dir.path()), (std::vector<fs::path>{"WTF", "WTF/Config.wtf"}));
    EXPECT_EQ(dir.read("WTF/Config.wtf"), "SET realmList \"old\"\n");
}

TEST(LaunchGame, WritesTheRealmFilesThatArePresent) {
    struct Case {
        const char *name;
        bool en_us_before;
        bool en_gb_before;
        bool en_us_after;
        bool en_gb_after;
    };
    const Case cases[] = {
        {"neither present: enUS created", false, false, true, false},
        {"only enGB present", false, true, false, true},
        {"only enUS present", true, false, true, false},
        {"both present", true, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        copy_true_as_game(dir);
        if (c.en_us_before) {
            dir.write("Data/enUS/realmlist.wtf", "set realmlist old.us\r\n");
        }
        if (c.en_gb_before) {
            dir.write("Data/enGB/realmlist.wtf", "x\nset realmlist old.gb");
        }

        const auto answer = launch(dir);
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(*answer, "null");

        EXPECT_EQ(dir.read("WTF/Config.wtf"), config_content);
        EXPECT_EQ(fs::exists(dir / "Data/enUS"), c.en_us_after);
        EXPECT_EQ(fs::exists(dir / "Data/enGB"), c.en_gb_after);
        if (c.en_us_after) {
            EXPECT_EQ(dir.read("Data/enUS/realmlist.wtf"), realmlist_content);
        }
        if (c.en_gb_after) {
            EXPECT_EQ(dir.read("Data/enGB/realmlist.wtf"), "x\nset realmlist logon.test");
        }
    }
}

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

TEST(LaunchGame, UnwritableClientFileDoesNotStopTheStart) {
    TempDir dir;
    copy_true_as_game(dir);
    dir.write("WTF/Config.wtf", "SET realmList \"old\"\n\xFF");
    fs::create_directories(dir / "Data/enUS/realmlist.wtf");
    const auto answer = launch(dir);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, "null");
    EXPECT_EQ(dir.read("WTF/Config.wtf"), "SET realmList \"old\"\n\xFF");
}

TEST(LaunchGame, SpecialClientFilesAreSkippedNotWaitedOn) {
    for (const char *name :
         {"WTF/Config.wtf", "Data/enUS/realmlist.wtf", "Data/enGB/realmlist.wtf"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        copy_true_as_game(dir);
        const auto fifo = dir / name;
        ASSERT_TRUE(testing_support::make_fifo(fifo));
        // A second PLAY finds the launch free again.
        for (int play = 1; play <= 2; ++play) {
            SCOPED_TRACE(play);
            support::Result<std::string> answer = support::fail("not run");
            ASSERT_TRUE(
                testing_support::ends_without_waiting_on({fifo}, [&] { answer = launch(dir); }));
            ASSERT_TRUE(answer) << answer.error();
            EXPECT_EQ(*answer, "null");
        }
        EXPECT_TRUE(fs::is_fifo(fifo));
        if (std::string_view(name) != "WTF/Config.wtf") {
            EXPECT_EQ(dir.read("WTF/Config.wtf"), config_content);
        }
    }
}

TEST(LaunchGame, GameStartsInTheLauncherDirectoryWithNothingExtra) {
    TempDir dir;
    write_game(dir, "#!/bin/sh\n"
                    "{ pwd; echo \"args:$#\"; echo \"env:$LAUNCH_TEST_MARK\"; echo \"pid:$$\";\n"
                    "  ls -l /proc/$$/fd; } > record.tmp\n"
                    "mv record.tmp record.txt\n");
    ASSERT_EQ(::setenv("LAUNCH_TEST_MARK", "inherited", 1), 0);
    // A descriptor the launcher holds open without close-on-exec must not reach the game.
    const auto marker = dir.write("launcher-secret.fd", "");
    const int marker_fd = ::open(marker.c_str(), O_RDONLY);
    ASSERT_GE(marker_fd, 3);

    const auto answer = launch(dir);
    ::close(marker_fd);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, "null");

    ASSERT_TRUE(wait_until([&] { return fs::exists(dir / "record.txt"); }));
    const std::string record = dir.read("record.txt");
    const std::string cwd = fs::canonical(dir.path()).string();
    EXPECT_EQ(record.substr(0, record.find('\n')), cwd);
    EXPECT_NE(record.find("\nargs:0\n"), std::string::npos) << record;
    EXPECT_NE(record.find("\nenv:inherited\n"), std::string::npos) << record;
    EXPECT_EQ(record.find("launcher-secret.fd"), std::string::npos) << record;

    // Once the game has ended, the launcher has reaped it: no zombie stays in the process table.
    const auto pid_at = record.find("\npid:") + 5;
    const std::string pid = record.substr(pid_at, record.find('\n', pid_at) - pid_at);
    ASSERT_FALSE(pid.empty());
    EXPECT_TRUE(wait_until([&] { return !fs::exists(fs::path("/proc") / pid); }))
        << "process " << pid << " was not reaped";
}

TEST(LaunchGame, ConcurrentLaunchesNeverLoseTheConfiguration) {
    TempDir dir;
    copy_true_as_game(dir);
    std::string config;
    for (int i = 0; i < 20000; ++i) {
        config += "SET option" + std::to_string(i) + " \"value\"\n";
    }
    dir.write("WTF/Config.wtf", config + "SET realmList \"old\"\n");

    const std::string expected = config + config_content;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::thread> launches;
        std::vector<support::Result<std::string>> answers(6, std::string());
        for (std::size_t i = 0; i < answers.size(); ++i) {
            launches.emplace_back([&, i] { answers[i] = launch(dir); });
        }
        for (auto &thread : launches) {
            thread.join();
        }
        for (const auto &answer : answers) {
            EXPECT_TRUE(answer) << answer.error();
        }
        // Compared whole but not printed: the file is large.
        const std::string content = dir.read("WTF/Config.wtf");
        ASSERT_TRUE(content == expected)
            << "Config.wtf holds " << content.size() << " bytes, not " << expected.size();
    }
}

TEST(StartDetachedProcess, MissingProgramIsReported) {
    TempDir dir;
    const auto started = platform::start_detached_process(dir / "absent", dir.path());
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "No such file or directory (os error 2)");
}

} // namespace
