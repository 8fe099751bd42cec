#include "platform/task_runtime.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

namespace {

// Counts and a gate shared with the tasks. The waits are bounded only so that a runtime that
// makes tasks wait ends the test with a failure instead of hanging it.
struct Board {
    std::mutex mutex;
    std::condition_variable changed;
    int stalled = 0;
    int finished = 0;
    bool released = false;
    bool late_task_ran = false;
    int stalled_when_late_task_ran = -1;
    int later = 0;

    template <class Predicate> bool wait(Predicate predicate) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), predicate);
    }
    template <class Change> void update(Change change) {
        {
            std::lock_guard lock(mutex);
            change();
        }
        changed.notify_all();
    }
};

TEST(TaskRuntime, ATaskStartsAtOnceWhileEveryEarlierOneIsStalled) {
    constexpr int stalled_tasks = 16; // more than any fixed pool a machine would pick
    platform::TaskRuntime runtime;
    // Left to the process: a worker may still be leaving a task when the test has seen its end.
    Board &board = *new Board;
    for (int i = 0; i < stalled_tasks; ++i) {
        runtime.spawn([&board] {
            board.update([&] { ++board.stalled; });
            board.wait([&] { return board.released; });
            board.update([&] { ++board.finished; });
        });
    }
    ASSERT_TRUE(board.wait([&] { return board.stalled == stalled_tasks; }))
        << "only " << board.stalled << " of the tasks started";

    runtime.spawn([&board] {
        board.update([&] {
            board.late_task_ran = true;
            board.stalled_when_late_task_ran = board.stalled - board.finished;
        });
    });
    EXPECT_TRUE(board.wait([&] { return board.late_task_ran; }));
    EXPECT_EQ(board.stalled_when_late_task_ran, stalled_tasks);

    board.update([&] { board.released = true; });
    EXPECT_TRUE(board.wait([&] { return board.finished == stalled_tasks; }));

    // The workers freed by the stalled tasks take the next ones.
    for (int i = 0; i < 3; ++i)
        runtime.spawn([&board] { board.update([&] { ++board.later; }); });
    EXPECT_TRUE(board.wait([&] { return board.later == 3; }));
}

} // namespace
