#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Programs the tests start directly (no shell), in one form per platform (support/<backend>/).
namespace testing_support {

struct ProgramRun {
    int status = -1; // exit status; elsewhere than Windows 128 + the signal that ended it
    std::string out;
};

// Runs a program (its path first in argv) in the given working directory (empty: the root of the
// file system), feeding it stdin_text, and collects its standard output.
ProgramRun run_program(const std::vector<std::string> &argv,
                       const std::filesystem::path &working_dir = {},
                       const std::string &stdin_text = {});

// How an operator ends launcher-invoke: a console interrupt (SIGINT; Ctrl+Break on Windows), a
// stop request (SIGTERM; the stop event on Windows), or the system ending it outright.
enum class Stop { interrupt, terminate, kill };

// The exit status of a program that the stop ended.
int status_after(Stop how);

// A program left running, its standard output read line by line.
class RunningProgram {
public:
    // With hold_input, its standard input is a pipe that stays open until close_input.
    explicit RunningProgram(const std::vector<std::string> &argv,
                            const std::filesystem::path &working_dir = {}, bool hold_input = false);
    RunningProgram(const RunningProgram &) = delete;
    RunningProgram &operator=(const RunningProgram &) = delete;
    ~RunningProgram();

    // Writes the text to its standard input and closes it.
    void close_input(const std::string &text);
    // True once launcher-invoke listens for the operator's cancel request (bounded wait).
    bool listens_for_cancel() const;
    // The operator's cancel request (SIGUSR1; the cancel event on Windows).
    void cancel();
    void stop(Stop how);
    // The next whole line without its line break; empty at the end of the output.
    std::string read_line();
    int wait();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Copies an executable into a folder (created as needed) and returns the copy's path.
inline std::filesystem::path copy_program(const std::filesystem::path &program,
                                          const std::filesystem::path &folder) {
    std::filesystem::create_directories(folder);
    const auto target = folder / program.filename();
    std::filesystem::copy_file(program, target, std::filesystem::copy_options::overwrite_existing);
    return target;
}

} // namespace testing_support
