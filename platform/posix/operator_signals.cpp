#include "platform/operator_signals.hpp"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "platform/file.hpp"
#include "platform/posix/system_error.hpp"

namespace platform {
namespace {

// Wakes the waiting loop: 'p' for posted work, 'c' for a cancel request.
int wake_pipe[2] = {-1, -1};

void wake_with(char reason) {
    const int saved = errno;
    [[maybe_unused]] const auto ignored = ::write(wake_pipe[1], &reason, 1);
    errno = saved;
}

void on_cancel_signal(int) {
    wake_with('c');
}

void on_stop_signal(int signal_number) {
    remove_staged_files();
    ::_exit(128 + signal_number);
}

// Runs when the program is loaded, before the shared libraries' own initialisers, which take most
// of the first tens of milliseconds of a start: a signal in that time already finds the handlers.
void install_at_load(int, char **, char **) {
    (void)OperatorSignals::install();
}
[[gnu::used,
  gnu::section(".preinit_array")]] void (*const install_early)(int, char **,
                                                               char **) = install_at_load;

} // namespace

support::Result<> OperatorSignals::install() {
    if (wake_pipe[0] >= 0)
        return {}; // installed at load
    if (::pipe2(wake_pipe, O_CLOEXEC) != 0)
        return support::fail_text(posix::system_error_text(errno));
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    action.sa_handler = on_cancel_signal;
    ::sigaction(SIGUSR1, &action, nullptr);
    action.sa_handler = on_stop_signal;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    return {};
}

void OperatorSignals::wake() {
    wake_with('p');
}

support::Result<std::size_t> OperatorSignals::wait() {
    pollfd wait{wake_pipe[0], POLLIN, 0};
    if (::poll(&wait, 1, -1) < 0 && errno != EINTR)
        return support::fail_text(posix::system_error_text(errno));
    char reasons[64];
    const auto n = ::read(wake_pipe[0], reasons, sizeof reasons);
    std::size_t cancels = 0;
    for (ssize_t i = 0; i < n; ++i)
        if (reasons[i] == 'c')
            ++cancels;
    return cancels;
}

} // namespace platform
