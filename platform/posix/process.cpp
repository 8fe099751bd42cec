#include "platform/process.hpp"

#include <cerrno>
#include <csignal>
#include <string>
#include <system_error>
#include <thread>

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/system_error.hpp"

extern char **environ;

namespace platform {
namespace {

std::string os_error_text(int error) {
    return posix::system_error_text(error) + " (os error " + std::to_string(error) + ")";
}

// Owns the spawn attributes and file actions for the one call.
class SpawnSetup {
public:
    SpawnSetup() {
        actions_error_ = ::posix_spawn_file_actions_init(&actions_);
        attributes_error_ = ::posix_spawnattr_init(&attributes_);
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;
    ~SpawnSetup() {
        if (actions_error_ == 0) {
            ::posix_spawn_file_actions_destroy(&actions_);
        }
        if (attributes_error_ == 0) {
            ::posix_spawnattr_destroy(&attributes_);
        }
    }

    int prepare(const std::string &working_dir) {
        if (actions_error_ != 0) {
            return actions_error_;
        }
        if (attributes_error_ != 0) {
            return attributes_error_;
        }
        if (int error = ::posix_spawn_file_actions_addchdir_np(&actions_, working_dir.c_str())) {
            return error;
        }
        // Only the standard streams go to the game; no socket or file of the launcher does.
        if (int error = ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3)) {
            return error;
        }
        // A worker thread may block signals, and the launcher may ignore SIGPIPE; the game
        // starts with neither.
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        if (int error = ::posix_spawnattr_setsigmask(&attributes_, &none)) {
            return error;
        }
        if (int error = ::posix_spawnattr_setsigdefault(&attributes_, &all)) {
            return error;
        }
        return ::posix_spawnattr_setflags(&attributes_,
                                          POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }

    const posix_spawn_file_actions_t *actions() const { return &actions_; }
    const posix_spawnattr_t *attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
    int actions_error_ = 0;
    int attributes_error_ = 0;
};

} // namespace

support::Result<> start_detached_process(const std::filesystem::path &program,
                                         const std::filesystem::path &working_dir) {
    // Resolved against the launcher's own working directory, not the child's.
    std::error_code absolute_error;
    std::string program_path = std::filesystem::absolute(program, absolute_error).string();
    if (absolute_error) {
        return support::fail_text(os_error_text(absolute_error.value()));
    }

    SpawnSetup setup;
    if (int error = setup.prepare(working_dir.string())) {
        return support::fail_text(os_error_text(error));
    }

    char *argv[] = {program_path.data(), nullptr};
    pid_t pid = 0;
    // glibc reports a failed exec (missing file, a folder, no execute permission) here.
    const int error = ::posix_spawn(&pid, program_path.c_str(), setup.actions(), setup.attributes(),
                                    argv, environ);
    if (error != 0) {
        return support::fail_text(os_error_text(error));
    }

    // The launcher never waits for the game, but reaps it so no zombie stays behind.
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) == -1 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error &) {
        // The game runs all the same; at worst it stays a zombie until the launcher ends.
    }
    return {};
}

} // namespace platform
