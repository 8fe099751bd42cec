#include "platform/task_runtime.hpp"

#include <thread>

namespace platform {

struct TaskRuntime::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    bool started = false;
};

TaskRuntime::TaskRuntime(unsigned workers) : state_(new State), workers_(workers == 0 ? 1 : workers) {}

void TaskRuntime::spawn(std::function<void()> task) {
    State* state = state_;
    {
        std::lock_guard lock(state->mutex);
        state->queue.push_back(std::move(task));
        if (!state->started) {
            state->started = true;
            for (unsigned i = 0; i < workers_; ++i) {
                std::thread([state] {
                    for (;;) {
                        std::function<void()> next;
                        {
                            std::unique_lock lock(state->mutex);
                            state->wake.wait(lock, [state] { return !state->queue.empty(); });
                            next = std::move(state->queue.front());
                            state->queue.pop_front();
                        }
                        next();
                    }
                }).detach();
            }
        }
    }
    state->wake.notify_one();
}

} // namespace platform
