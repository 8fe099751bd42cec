#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <glib.h>
#include <gtest/gtest.h>

#include "platform/file.hpp"
#include "platform/gtk/app.hpp"
#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/operations.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

// Runs the default main context until the predicate holds (each post is one idle dispatch).
template <class Done> void run_until(Done done) {
    while (!done())
        g_main_context_iteration(nullptr, TRUE);
}

constexpr int threads = 4;
constexpr int per_thread = 500;

TEST(GtkMainThread, RunsPostsInOrderFromEveryThread) {
    platform::MainThread &main = platform::gtk::main_thread();
    std::vector<std::pair<int, int>> ran; // touched on this (the loop's) thread only

    // Posted before the loop runs, as the start-up does.
    for (int i = 0; i < per_thread; ++i)
        main.post([&ran, i] { ran.emplace_back(threads, i); });
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
        posters.emplace_back([&main, &ran, t] {
            for (int i = 0; i < per_thread; ++i)
                main.post([&ran, t, i] { ran.emplace_back(t, i); });
        });
    }
    for (auto &poster : posters)
        poster.join();
    run_until([&] { return ran.size() == static_cast<std::size_t>((threads + 1) * per_thread); });

    std::vector<int> next(threads + 1, 0);
    for (auto [thread, index] : ran) {
        ASSERT_EQ(index, next[thread]) << "thread " << thread;
        ++next[thread];
    }
    // What was posted before any other thread started comes first.
    for (int i = 0; i < per_thread; ++i)
        EXPECT_EQ(ran[i].first, threads);
}

TEST(GtkEvents, RefusesAPayloadThatIsNotJsonAndDropsEventsWithoutAPage) {
    support::EventSink &events = platform::gtk::event_sink();
    struct Case {
        const char *payload;
        bool accepted;
    } cases[] = {
        {R"("verifying")", true}, {R"({"success":true,"error":null})", true},
        {"verifying", false},     {R"({"a":1)", false},
        {"1);alert(1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.payload);
        EXPECT_EQ(events.emit("update-check-phase", c.payload).has_value(), c.accepted);
    }
    // Delivery happens on the loop; with no window it is a no-op, never a crash.
    bool drained = false;
    platform::gtk::main_thread().post([&drained] { drained = true; });
    run_until([&] { return drained; });
}

TEST(GtkBuilderDeathTest, ASecondValueOfOneTypeIsFatal) {
    struct Flag {
        int value;
    };
    EXPECT_EXIT(
        {
            platform::gtk::Builder builder;
            builder.manage(Flag{1});
            builder.manage(Flag{2});
        },
        testing::ExitedWithCode(101), "already being managed");
}

TEST(GtkBuilder, KeepsOneValueByType) {
    struct Counter {
        int value;
    };
    platform::gtk::Builder builder;
    builder.manage(Counter{7}).manage(std::string("text"));
    ASSERT_NE(builder.state<Counter>(), nullptr);
    EXPECT_EQ(builder.state<Counter>()->value, 7);
    EXPECT_EQ(*builder.state<std::string>(), "text");
    EXPECT_EQ(builder.state<int>(), nullptr);
}

// Closing the window ends the process at once, a download task still writing: the file in hand
// must not stay behind.
TEST(GtkExit, EndingTheProcessRemovesTheStagedFileInHand) {
    testing_support::TempDir dir;
    const auto target = dir.write("Data/big.bin", "GOOD");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto staged = platform::StagedFile::create(target, {});
        if (!staged || !staged->write(std::string_view("partial")))
            ::_exit(3);
        platform::gtk::exit_process(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::vector<std::filesystem::path> left;
    for (const auto &item : std::filesystem::directory_iterator(dir / "Data"))
        left.push_back(item.path().filename());
    EXPECT_EQ(left, std::vector<std::filesystem::path>{"big.bin"});
    EXPECT_EQ(dir.read("Data/big.bin"), "GOOD");
}

} // namespace
