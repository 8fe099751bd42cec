/*
 * Tests launch::launch_game through the harness's launch, which points the launcher directory at a
 * temporary folder and sets the realm host to "logon.test". The cases cover a launcher-directory
 * error passed through unchanged, a missing Wow.exe failing before any client file is touched, and
 * which realm files get written. They also check that unwritable or special client files are
 * skipped without stopping the start, and that parallel launches leave a large Config.wtf whole. A
 * successful launch answers with the text "null".
 */
#include "launch/launch_game.hpp"

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/launch/launch_harness.hpp"
#include "tests/support/fifo.hpp"
#include "tests/support/host.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::config_content;
using testing_support::copy_quiet_game;
using testing_support::launch;
using testing_support::listing;
using testing_support::realmlist_content;
using testing_support::TempDir;

// The directory resolver fails, so launch_game must return that failure text word for word rather
// than wrap it; the empty JSON object is the command's argument.
TEST(LaunchGame, LauncherDirectoryErrorPassesUnchanged) {
    support::CommandContext context;
    context.launcher_dir = []() -> support::Result<fs::path> {
        return support::fail_text("Failed to resolve the directory: boom");
    };
    const auto answer = launch::launch_game(nlohmann::json::object(), context);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Failed to resolve the directory: boom");
}

// The listing proves no Data folder or other file appears, and the byte check proves the old
// Config.wtf is kept as it was when the program is absent.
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
    // Each case says whether the enUS and enGB realmlist files exist before the launch and must
    // exist after it; enUS is created only when neither exists.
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
        copy_quiet_game(dir);
        if (c.en_us_before) {
            // Written with CR LF, but expected back as realmlist_content, which ends in a bare LF,
            // so the line breaks are rewritten too.
            dir.write("Data/enUS/realmlist.wtf", "set realmlist old.us\r\n");
        }
        if (c.en_gb_before) {
            // No final LF: the expected "x\nset realmlist logon.test" keeps the first line and
            // adds no LF, so the realm line is replaced in place.
            dir.write("Data/enGB/realmlist.wtf", "x\nset realmlist old.gb");
        }

        const auto answer = launch(dir);
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(*answer, "null");

        // Config.wtf did not exist before, so each case creates it holding only the config-style
        // realm line.
        EXPECT_EQ(dir.read("WTF/Config.wtf"), config_content);
        // Checking the folders rather than the files shows that no locale folder is made for a
        // file that is not written.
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

// The realm_line tests show that a file which is not valid UTF-8 is left as it is, and a folder
// stands where enUS/realmlist.wtf would go. Neither stops the start, and the config bytes stay
// unchanged.
TEST(LaunchGame, UnwritableClientFileDoesNotStopTheStart) {
    TempDir dir;
    copy_quiet_game(dir);
    dir.write("WTF/Config.wtf", "SET realmList \"old\"\n\xFF");
    fs::create_directories(dir / "Data/enUS/realmlist.wtf");
    const auto answer = launch(dir);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, "null");
    EXPECT_EQ(dir.read("WTF/Config.wtf"), "SET realmList \"old\"\n\xFF");
}

// Each client file in turn is a FIFO, and opening one for reading blocks until a writer appears.
// ends_without_waiting_on therefore fails the test if the launch stalls on it.
TEST(LaunchGame, SpecialClientFilesAreSkippedNotWaitedOn) {
    if (const auto why = testing_support::why_no_fifos())
        GTEST_SKIP() << *why;
    for (const char *name :
         {"WTF/Config.wtf", "Data/enUS/realmlist.wtf", "Data/enGB/realmlist.wtf"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        copy_quiet_game(dir);
        const auto fifo = dir / name;
        ASSERT_TRUE(testing_support::make_fifo(fifo));
        // A second PLAY finds the launch free again.
        for (int play = 1; play <= 2; ++play) {
            SCOPED_TRACE(play);
            // Preset to a failure, so a lambda that never ran cannot pass as success.
            support::Result<std::string> answer = support::fail("not run");
            ASSERT_TRUE(
                testing_support::ends_without_waiting_on({fifo}, [&] { answer = launch(dir); }));
            ASSERT_TRUE(answer) << answer.error();
            EXPECT_EQ(*answer, "null");
        }
        // The FIFO was neither replaced nor removed by either launch.
        EXPECT_TRUE(fs::is_fifo(fifo));
        // When the FIFO sits at a realmlist path, Config.wtf is still written normally.
        if (std::string_view(name) != "WTF/Config.wtf") {
            EXPECT_EQ(dir.read("WTF/Config.wtf"), config_content);
        }
    }
}

// Six threads launch at once, in four rounds, over a Config.wtf of 20000 option lines plus an old
// realm line. Every launch must succeed and no writer may truncate or interleave another's
// content.
TEST(LaunchGame, ConcurrentLaunchesNeverLoseTheConfiguration) {
    TempDir dir;
    copy_quiet_game(dir);
    std::string config;
    for (int i = 0; i < 20000; ++i) {
        config += "SET option" + std::to_string(i) + " \"value\"\n";
    }
    dir.write("WTF/Config.wtf", config + "SET realmList \"old\"\n");

    // The old realm line comes last, so replacing it yields the options followed by
    // config_content.
    const std::string expected = config + config_content;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::thread> launches;
        // Each slot starts as an empty-string success and is overwritten only by its own thread,
        // so no lock is needed.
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

} // namespace
