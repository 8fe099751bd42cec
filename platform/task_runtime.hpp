#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace platform {

// Worker threads for the task commands. Tasks are never joined: the process ends with them still
// running when the window closes, so nothing here is torn down at exit.
class TaskRuntime {
public:
    explicit TaskRuntime(unsigned workers);
    TaskRuntime(const TaskRuntime &) = delete;
    TaskRuntime &operator=(const TaskRuntime &) = delete;

    // Any thread. Workers start as tasks need them, up to the number given.
    void spawn(std::function<void()> task);

private:
    struct State;
    State *state_; // deliberately leaked: workers may outlive every owner until the process ends
    unsigned workers_;
};

} // namespace platform
