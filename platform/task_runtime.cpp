#include "platform/task_runtime.hpp"

#include <thread>

namespace platform {

struct TaskRuntime::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    std::size_t idle = 0; // workers waiting for a task
};

TaskRuntime::TaskRuntime() : state_(new State) {}

void TaskRuntime::spawn(std::function<void()> task) {
    State *state = state_;
    {
        std::lock_guard lock(state->mutex);
        state->queue.push_back(std::move(task));
        // A task that no waiting worker will take gets a worker of its own, so a task behind
        // stalled ones starts at once; workers stay for the tasks that come later.
        if (state->queue.size() > state->idle) {
            ++state->idle; // counted at once, so the next spawn sees it as taken
            std::thread([state] {
                std::unique_lock lock(state->mutex);
                for (;;) {
                    state->wake.wait(lock, [state] { return !state->queue.empty(); });
                    --state->idle;
                    std::function<void()> next = std::move(state->queue.front());
                    state->queue.pop_front();
                    lock.unlock();
                    next();
                    next = nullptr; // what the task holds goes with it, outside the lock
                    lock.lock();
                    ++state->idle;
                }
            }).detach();
        }
    }
    state->wake.notify_one();
}

} // namespace platform
