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
    TaskRuntime();
    TaskRuntime(const TaskRuntime &) = delete;
    TaskRuntime &operator=(const TaskRuntime &) = delete;

    // Any thread. A task that finds no idle worker gets a new one: no task ever waits for
    // another to finish.
    void spawn(std::function<void()> task);

private:
    struct State;
    State *state_; // deliberately leaked: workers may outlive every owner until the process ends
};

} // namespace platform
