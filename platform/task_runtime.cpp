#include "platform/task_runtime.hpp"

#include <thread>

namespace platform {

struct TaskRuntime::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    unsigned started = 0; // workers running
    unsigned idle = 0;    // of those, the ones waiting for a task
};

TaskRuntime::TaskRuntime(unsigned workers)
    : state_(new State), workers_(workers == 0 ? 1 : workers) {}

void TaskRuntime::spawn(std::function<void()> task) {
    State *state = state_;
    {
        std::lock_guard lock(state->mutex);
        state->queue.push_back(std::move(task));
        // Workers start when there is a task that no waiting worker will take: a short-lived
        // process running one task does not pay for a whole pool.
        if (state->queue.size() > state->idle && state->started < workers_) {
            ++state->started;
            std::thread([state] {
                std::unique_lock lock(state->mutex);
                for (;;) {
                    ++state->idle;
                    state->wake.wait(lock, [state] { return !state->queue.empty(); });
                    --state->idle;
                    std::function<void()> next = std::move(state->queue.front());
                    state->queue.pop_front();
                    lock.unlock();
                    next();
                    next = nullptr; // what the task holds goes with it, outside the lock
                    lock.lock();
                }
            }).detach();
        }
    }
    state->wake.notify_one();
}

} // namespace platform
