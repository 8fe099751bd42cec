/*
 * Runs a function on a new thread with a given stack size and name, waiting until it ends.
 */
#include "platform/thread.hpp"

#include <pthread.h>

#include "platform/posix/system_error.hpp"

namespace platform {
namespace {

struct Start {
    const char *name;
    const std::function<void()> *body;
};

void *thread_main(void *data) {
    const auto *start = static_cast<Start *>(data);
    pthread_setname_np(pthread_self(), start->name);
    (*start->body)();
    return nullptr;
}

} // namespace

support::Result<> run_on_own_thread(std::size_t stack_size, const char *name,
                                    const std::function<void()> &body) {
    // The thread reads start from this frame, which stays alive because the join below waits for
    // the thread.
    Start start{name, &body};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int status = pthread_attr_setstacksize(&attributes, stack_size);
    pthread_t thread{};
    // A refused stack size skips creation and is reported as a failure.
    if (status == 0)
        status = pthread_create(&thread, &attributes, thread_main, &start);
    pthread_attr_destroy(&attributes);
    if (status != 0)
        return support::fail_text(posix::system_error_text(status));
    pthread_join(thread, nullptr);
    return {};
}

} // namespace platform
