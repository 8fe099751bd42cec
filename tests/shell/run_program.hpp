/*
 * Starts programs for tests with pipes on their standard streams, without a shell. run_program
 * forks, feeds all of stdin, reads stdout until end of file and reaps the child. RunningProgram
 * keeps the child alive: the test reads lines, sends signals and optionally closes stdin later,
 * and the destructor kills and reaps a child that was never waited for. Exit statuses are encoded
 * the same way in both.
 */
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct ProgramRun {
    // For example, a child killed by SIGKILL (9) gives 137.
    int status = -1; // exit status, or 128 + signal
    std::string out;
};

// Runs a program directly (no shell) in the given working directory, feeding it stdin_text,
// and collects its standard output.
inline ProgramRun run_program(const std::vector<std::string> &argv,
                              const std::filesystem::path &working_dir = "/",
                              const std::string &stdin_text = {}) {
    int out_pipe[2];
    int in_pipe[2];
    // If pipe creation fails, the result is the default: status -1 and no output.
    if (::pipe(out_pipe) != 0 || ::pipe(in_pipe) != 0)
        return {};
    const pid_t child = ::fork();
    // In the child, the pipe ends are moved onto stdin and stdout and every original descriptor is
    // closed. Otherwise a stray write end would stop either side from ever seeing end of file.
    // stderr is inherited from the test.
    if (child == 0) {
        ::dup2(in_pipe[0], 0);
        ::dup2(out_pipe[1], 1);
        ::close(in_pipe[0]);
        ::close(in_pipe[1]);
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        // Exit code 126 marks a failed chdir, and 127 below marks a failed execv. argv[0] is taken
        // as the path to run.
        if (::chdir(working_dir.c_str()) != 0)
            ::_exit(126);
        std::vector<char *> args;
        for (const auto &arg : argv)
            args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::signal(SIGPIPE, SIG_IGN);
    std::size_t written = 0;
    while (written < stdin_text.size()) {
        const auto n =
            ::write(in_pipe[1], stdin_text.data() + written, stdin_text.size() - written);
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    ::close(in_pipe[1]);
    ProgramRun run;
    char buffer[4096];
    for (;;) {
        // The loop ends when every writer of stdout has closed it, which normally means the child
        // has exited.
        const auto n = ::read(out_pipe[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        run.out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out_pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// A program left running, its standard output read line by line.
class RunningProgram {
public:
    // With hold_input, its standard input is a pipe that stays open until close_input.
    explicit RunningProgram(const std::vector<std::string> &argv,
                            const std::filesystem::path &working_dir = "/",
                            bool hold_input = false) {
        int out_pipe[2];
        int in_pipe[2] = {-1, -1};
        // On failure, pid_ and out_ stay -1.
        if (::pipe(out_pipe) != 0 || (hold_input && ::pipe(in_pipe) != 0))
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out_pipe[1], 1);
            ::close(out_pipe[0]);
            ::close(out_pipe[1]);
            if (hold_input) {
                ::dup2(in_pipe[0], 0);
                ::close(in_pipe[0]);
                ::close(in_pipe[1]);
            } else {
                // Without held input, stdin reads from /dev/null, so a child that reads it sees
                // end of file at once.
                const int null_in = ::open("/dev/null", O_RDONLY);
                ::dup2(null_in, 0);
            }
            if (::chdir(working_dir.c_str()) != 0)
                ::_exit(126);
            std::vector<char *> args;
            for (const auto &arg : argv)
                args.push_back(const_cast<char *>(arg.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(out_pipe[1]);
        out_ = out_pipe[0];
        // The parent keeps only the write end of stdin, and only when input is held.
        if (hold_input) {
            ::close(in_pipe[0]);
            in_ = in_pipe[1];
        }
    }

    // Writes the text to its standard input and closes it.
    void close_input(const std::string &text) {
        // Does nothing when input was never held or is already closed.
        if (in_ < 0)
            return;
        ::signal(SIGPIPE, SIG_IGN);
        // The text goes out in a single write before the pipe is closed.
        [[maybe_unused]] const auto written = ::write(in_, text.data(), text.size());
        ::close(in_);
        in_ = -1;
    }

    // True once the program has a handler of its own for the signal (bounded wait).
    bool catches(int signal_number) const {
        // Reads the SigCgt hex mask from /proc/<pid>/status, where bit n-1 stands for signal n;
        // SIGTERM (15) is bit 14, value 0x4000. The 5000 polls at 2 ms bound the wait to about ten
        // seconds.
        for (int i = 0; i < 5000; ++i) {
            std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
            for (std::string line; std::getline(status, line);) {
                if (line.rfind("SigCgt:", 0) != 0)
                    continue;
                const auto mask = std::stoull(line.substr(7), nullptr, 16);
                if (mask & (1ull << (signal_number - 1)))
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    RunningProgram(const RunningProgram &) = delete;
    RunningProgram &operator=(const RunningProgram &) = delete;
    // A child that was never waited for is killed and reaped, so no zombie outlives the test.
    ~RunningProgram() {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (out_ >= 0)
            ::close(out_);
        if (in_ >= 0)
            ::close(in_);
    }

    // The next whole line without its line break; empty at the end of the output.
    std::string read_line() {
        for (;;) {
            // Lines already buffered are returned first. A genuinely empty line also comes back as
            // an empty string.
            if (const auto end = pending_.find('\n'); end != std::string::npos) {
                auto line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            char buffer[4096];
            const auto n = ::read(out_, buffer, sizeof buffer);
            // At end of file, any unterminated tail is returned once; after that every call
            // returns empty.
            if (n <= 0) {
                auto rest = std::move(pending_);
                pending_.clear();
                return rest;
            }
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    void signal(int signal_number) { ::kill(pid_, signal_number); }

    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        waited_ = true;
        // Uses the same encoding as ProgramRun::status.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
    // Set by wait so the destructor does not kill or reap the same child a second time.
    bool waited_ = false;
    // Holds bytes read past the last returned line.
    std::string pending_;
};

// Copies an executable into a folder (created as needed) and returns the copy's path.
inline std::filesystem::path copy_program(const std::filesystem::path &program,
                                          const std::filesystem::path &folder) {
    std::filesystem::create_directories(folder);
    const auto target = folder / program.filename();
    // Overwriting lets repeated copies into the same folder replace the earlier file. The copy
    // keeps the original file name.
    std::filesystem::copy_file(program, target, std::filesystem::copy_options::overwrite_existing);
    return target;
}

} // namespace testing_support
