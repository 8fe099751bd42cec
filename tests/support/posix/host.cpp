/*
 * Gives the POSIX forms of the host helpers. Environment saves the first value seen for each name
 * and puts all of them back in its destructor. HeldForWriting holds an exclusive flock on the
 * file, RefusesAccess places a symlink to /dev/full at the path so every write fails, and
 * FileSizeLimit lowers the soft RLIMIT_FSIZE with SIGXFSZ ignored so oversized writes fail with
 * EFBIG instead of ending the process.
 */
#include "tests/support/host.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

namespace testing_support {
namespace {

std::optional<std::string> variable(const std::string &name) {
    const char *value = std::getenv(name.c_str());
    // An unset variable is nullopt, distinct from one set to empty text.
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void put(const std::string &name, const std::optional<std::string> &value) {
    // nullopt removes the variable, which is how a variable that was unset gets put back.
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

} // namespace

bool running_under_wine() {
    return false;
}

long peak_memory_kib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::string file_failure_text(FileFailure failure) {
    switch (failure) {
    case FileFailure::folder_in_the_way:
        return std::system_category().message(EISDIR);
    case FileFailure::no_such_folder:
        // no_such_folder falls through to the ENOENT text below.
        break;
    }
    return std::system_category().message(ENOENT);
}

// A writer holds a lock on its staged file for as long as it writes.
HeldForWriting::HeldForWriting(const std::filesystem::path &path)
    : handle_(::open(path.c_str(), O_WRONLY | O_CLOEXEC)) {
    // When the lock cannot be taken the file is closed and handle_ set to -1, so held() reports
    // false, as it does after a failed open.
    if (handle_ >= 0 && ::flock(static_cast<int>(handle_), LOCK_EX) != 0) {
        ::close(static_cast<int>(handle_));
        handle_ = -1;
    }
}

HeldForWriting::~HeldForWriting() {
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
}

Environment::~Environment() {
    for (const auto &[name, value] : saved_)
        put(name, value);
}

void Environment::set(const std::string &name, const std::optional<std::string> &value) {
    // try_emplace keeps only the first saved value, so setting a name twice still restores what
    // was there before the first set.
    saved_.try_emplace(name, variable(name));
    put(name, value);
}

std::optional<std::string> RefusesAccess::why_unavailable() {
    return std::nullopt;
}

// Every write to the full device fails with "No space left on device".
RefusesAccess::RefusesAccess(const std::filesystem::path &path, std::uint64_t from) {
    std::error_code error;
    // /dev/full refuses writes from offset 0 only, so for any other offset nothing is made and
    // made_ stays false.
    if (from == 0)
        std::filesystem::create_symlink("/dev/full", path, error);
    made_ = from == 0 && !error;
}

RefusesAccess::~RefusesAccess() = default;

std::optional<std::string> FileSizeLimit::why_unavailable() {
    return std::nullopt;
}

// Root ignores permission bits, but not the file-size limit. Past it a write fails with EFBIG
// once SIGXFSZ is ignored.
FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    old_handler_ = reinterpret_cast<void *>(std::signal(SIGXFSZ, SIG_IGN));
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit changes; the hard limit is written back as read.
    old_limit_ = limit.rlim_cur;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = old_limit_;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, reinterpret_cast<void (*)(int)>(old_handler_));
}

std::filesystem::path path_without_utf8_form() {
    // The byte 0xff never occurs in UTF-8, so this name has no UTF-8 form.
    return "/games/\xff";
}

void copy_quiet_program(const std::filesystem::path &target) {
    std::filesystem::copy_file("/bin/true", target);
}

} // namespace testing_support
