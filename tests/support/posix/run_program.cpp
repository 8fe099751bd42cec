/*
 * Starts test programs with fork and execv, with their standard output on a pipe that the parent
 * reads. run_program feeds a whole input text, reads output until the pipe ends, then reaps the
 * child. RunningProgram keeps the child and its pipe ends in Impl and serves output one line at a
 * time from a pending buffer. Both map the wait status through exit_status, so a death by signal
 * reads as 128 plus the signal, the same rule status_after applies to a Stop.
 */
#include "tests/support/run_program.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace testing_support {
namespace {

const char *folder_or_root(const std::filesystem::path &working_dir) {
    return working_dir.empty() ? "/" : working_dir.c_str();
}

// Runs in the forked child only. A failed chdir ends it with 126 and a failed execv with 127.
// execv takes argv[0] as the path itself, with no PATH search.
[[noreturn]] void exec_in(const std::filesystem::path &working_dir,
                          const std::vector<std::string> &argv) {
    if (::chdir(folder_or_root(working_dir)) != 0)
        ::_exit(126);
    std::vector<char *> args;
    for (const auto &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

int exit_status(int status) {
    // Exit 3 gives 3, and death by SIGTERM gives 128 + SIGTERM.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int signal_of(Stop how) {
    switch (how) {
    case Stop::interrupt:
        return SIGINT;
    case Stop::terminate:
        return SIGTERM;
    case Stop::kill:
        break;
    }
    // Stop::kill, and any value outside the enum, map to SIGKILL.
    return SIGKILL;
}

} // namespace

ProgramRun run_program(const std::vector<std::string> &argv,
                       const std::filesystem::path &working_dir, const std::string &stdin_text) {
    int out_pipe[2];
    int in_pipe[2];
    if (::pipe(out_pipe) != 0 || ::pipe(in_pipe) != 0)
        return {};
    const pid_t child = ::fork();
    // In the child the pipe ends move onto descriptors 0 and 1 and every original end is closed.
    // Its input then ends as soon as the parent closes in_pipe[1].
    if (child == 0) {
        ::dup2(in_pipe[0], 0);
        ::dup2(out_pipe[1], 1);
        ::close(in_pipe[0]);
        ::close(in_pipe[1]);
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        exec_in(working_dir, argv);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::signal(SIGPIPE, SIG_IGN);
    // With SIGPIPE ignored, a write to a child that exited without reading fails with n <= 0
    // instead of ending the test process.
    std::size_t written = 0;
    while (written < stdin_text.size()) {
        const auto n =
            ::write(in_pipe[1], stdin_text.data() + written, stdin_text.size() - written);
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    ::close(in_pipe[1]);
    // Input was closed before reading, so the child sees its end. The parent closed its own write
    // end, so the read loop meets end of file once the child and any process that inherited its
    // output have closed it.
    ProgramRun run;
    char buffer[4096];
    for (;;) {
        const auto n = ::read(out_pipe[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        run.out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out_pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    run.status = exit_status(status);
    return run;
}

int status_after(Stop how) {
    return 128 + signal_of(how);
}

struct RunningProgram::Impl {
    pid_t pid = -1;
    int out = -1;
    int in = -1;
    bool waited = false;
    std::string pending;
};

RunningProgram::RunningProgram(const std::vector<std::string> &argv,
                               const std::filesystem::path &working_dir, bool hold_input)
    : impl_(std::make_unique<Impl>()) {
    int out_pipe[2];
    int in_pipe[2] = {-1, -1};
    // On a pipe failure the constructor returns with pid and out still -1, and the destructor then
    // skips them.
    if (::pipe(out_pipe) != 0 || (hold_input && ::pipe(in_pipe) != 0))
        return;
    impl_->pid = ::fork();
    if (impl_->pid == 0) {
        ::dup2(out_pipe[1], 1);
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        if (hold_input) {
            ::dup2(in_pipe[0], 0);
            ::close(in_pipe[0]);
            ::close(in_pipe[1]);
        } else {
            // Without hold_input the child reads /dev/null, so a program that reads its input sees
            // the end at once.
            const int null_in = ::open("/dev/null", O_RDONLY);
            ::dup2(null_in, 0);
        }
        exec_in(working_dir, argv);
    }
    ::close(out_pipe[1]);
    impl_->out = out_pipe[0];
    if (hold_input) {
        ::close(in_pipe[0]);
        impl_->in = in_pipe[1];
    }
}

RunningProgram::~RunningProgram() {
    // Killing before waiting keeps the test from hanging on a program still running, and wait then
    // reaps it.
    if (impl_->pid > 0 && !impl_->waited) {
        ::kill(impl_->pid, SIGKILL);
        wait();
    }
    if (impl_->out >= 0)
        ::close(impl_->out);
    if (impl_->in >= 0)
        ::close(impl_->in);
}

void RunningProgram::close_input(const std::string &text) {
    if (impl_->in < 0)
        return;
    ::signal(SIGPIPE, SIG_IGN);
    [[maybe_unused]] const auto written = ::write(impl_->in, text.data(), text.size());
    ::close(impl_->in);
    impl_->in = -1;
}

// Once the program has a handler of its own for SIGUSR1.
bool RunningProgram::listens_for_cancel() const {
    // Polls up to 5000 times, 2 ms apart, reading the hexadecimal SigCgt mask of caught signals,
    // where signal n is bit n - 1. If the process is gone, the file does not open and the loop
    // runs out.
    for (int i = 0; i < 5000; ++i) {
        std::ifstream status("/proc/" + std::to_string(impl_->pid) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigCgt:", 0) != 0)
                continue;
            const auto mask = std::stoull(line.substr(7), nullptr, 16);
            if (mask & (1ull << (SIGUSR1 - 1)))
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

void RunningProgram::cancel() {
    ::kill(impl_->pid, SIGUSR1);
}

void RunningProgram::stop(Stop how) {
    ::kill(impl_->pid, signal_of(how));
}

std::string RunningProgram::read_line() {
    auto &pending = impl_->pending;
    for (;;) {
        // Bytes after a newline stay in pending for the next call, and a trailing carriage return
        // is kept in the line.
        if (const auto end = pending.find('\n'); end != std::string::npos) {
            auto line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return line;
        }
        char buffer[4096];
        const auto n = ::read(impl_->out, buffer, sizeof buffer);
        // At end of output or on an error the rest is returned, possibly empty, and clear leaves
        // the moved-from string empty. An empty line in the output also returns an empty string.
        if (n <= 0) {
            auto rest = std::move(pending);
            pending.clear();
            return rest;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
    }
}

int RunningProgram::wait() {
    int status = 0;
    ::waitpid(impl_->pid, &status, 0);
    // Marks the child as reaped, so the destructor neither kills it nor waits on it again.
    impl_->waited = true;
    return exit_status(status);
}

} // namespace testing_support
