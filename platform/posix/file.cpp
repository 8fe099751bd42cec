#include "platform/file.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/system_error.hpp"

namespace platform {
namespace {

using posix::system_error_text;

// Writeback is started every so many bytes, so the closing sync finds little left to do and the
// disk works while the network delivers.
constexpr std::uint64_t writeback_step = 8 * 1024 * 1024;
// Room for the prefix and suffix within the usual 255-byte name limit.
constexpr std::size_t max_name_part = 200;

int fd_of(std::intptr_t handle) {
    return static_cast<int>(handle);
}

tl::unexpected<std::string> fail_errno(int code) {
    return support::fail_text(system_error_text(code));
}

void close_fd(int fd) {
    if (fd >= 0)
        ::close(fd);
}

// One read, retried when a signal interrupts it.
ssize_t read_some(int fd, void *buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// The part of a staged file's name that comes from its target.
std::string_view name_part(const std::filesystem::path &target) {
    return std::string_view(target.native())
        .substr(folder_text(target).size())
        .substr(0, max_name_part);
}

// The staged files in hand, kept where a signal handler can reach them: fixed slots, each a path
// that is published before the file is created and withdrawn once it is gone or in place.
// The states side by side, apart from the paths: a look at every state (at each end of the
// process) touches one page, not one per slot.
struct InHand {
    std::atomic<int> state[32]{}; // 0 free, 1 being filled, 2 holds a staged file's path
    char path[32][4096]{};
};
// Zeroed by the loader, not by code at start, which would fault in a page per slot.
constinit InHand in_hand;

int hold_in_hand(const std::filesystem::path &path) {
    const std::string &native = path.native();
    if (native.size() >= sizeof in_hand.path[0])
        return -1;
    for (int i = 0; i < static_cast<int>(std::size(in_hand.state)); ++i) {
        int free = 0;
        if (!in_hand.state[i].compare_exchange_strong(free, 1))
            continue;
        std::memcpy(in_hand.path[i], native.c_str(), native.size() + 1);
        in_hand.state[i].store(2);
        return i;
    }
    return -1; // past every slot, an early end leaves it to the next run's sweep
}

void let_go(int &slot) {
    if (slot >= 0)
        in_hand.state[slot].store(0);
    slot = -1;
}

// Removes a staged file that nobody writes: a writer holds a lock on it for as long as it writes.
void remove_unless_written(const std::filesystem::path &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0)
        return;
    struct stat attributes {};
    if (::fstat(fd, &attributes) == 0 && S_ISREG(attributes.st_mode) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::unlink(path.c_str());
    ::close(fd);
}

// A failed open is "not a file" when the attributes cannot be read either, a failure when they can.
ReadOutcome classify_open_failure(int dir_fd, const char *path) {
    struct stat attributes {};
    if (::fstatat(dir_fd, path, &attributes, 0) != 0 || !S_ISREG(attributes.st_mode))
        return ReadOutcome::not_a_file;
    return ReadOutcome::failed;
}

ReadOutcome read_at(int dir_fd, const char *path, std::span<unsigned char> buffer, ByteSink &sink) {
    // One open plus fstat instead of stat-then-open: the per-file cost decides checks of many
    // small files. O_NONBLOCK keeps a FIFO at the path from blocking the open; it changes nothing
    // for regular files.
    const int fd = ::openat(dir_fd, path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return classify_open_failure(dir_fd, path);
    struct stat attributes {};
    if (::fstat(fd, &attributes) != 0 || !S_ISREG(attributes.st_mode)) {
        ::close(fd);
        return ReadOutcome::not_a_file;
    }
    for (;;) {
        const ssize_t got = read_some(fd, buffer.data(), buffer.size());
        if (got < 0) {
            ::close(fd);
            return ReadOutcome::failed;
        }
        if (got == 0)
            break;
        sink.take(buffer.first(static_cast<std::size_t>(got)));
    }
    ::close(fd);
    return ReadOutcome::complete;
}

} // namespace

File::File(File &&other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

File &File::operator=(File &&other) noexcept {
    if (this != &other) {
        close_fd(fd_of(handle_));
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

File::~File() {
    close_fd(fd_of(handle_));
}

// O_NONBLOCK keeps a FIFO or a device at the path from blocking the open; it changes nothing for a
// regular file, the only kind that is kept.
support::Result<File> File::open_regular(const std::filesystem::path &path, bool writing) {
    const int flags = writing ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY;
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0)
        return fail_errno(errno);
    File file(fd);
    struct stat attributes {};
    if (::fstat(fd, &attributes) != 0)
        return fail_errno(errno);
    if (!S_ISREG(attributes.st_mode))
        return support::fail("Not a regular file");
    return file;
}

support::Result<File> File::open_for_reading(const std::filesystem::path &path) {
    return open_regular(path, false);
}

support::Result<File> File::create_for_writing(const std::filesystem::path &path) {
    return open_regular(path, true);
}

support::Result<> File::write_all(std::span<const char> bytes) {
    const int fd = fd_of(handle_);
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail_errno(errno);
        }
        if (written == 0)
            return support::fail("the file accepted no bytes");
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

support::Result<std::string> File::read_to_end() {
    const int fd = fd_of(handle_);
    std::string content;
    char chunk[16384];
    for (;;) {
        const ssize_t got = read_some(fd, chunk, sizeof chunk);
        if (got < 0)
            return fail_errno(errno);
        if (got == 0)
            return content;
        content.append(chunk, static_cast<std::size_t>(got));
    }
}

support::Result<> File::close() {
    const int fd = fd_of(std::exchange(handle_, -1));
    if (fd >= 0 && ::close(fd) != 0)
        return fail_errno(errno);
    return {};
}

support::Result<> remove_file(const std::filesystem::path &path) {
    if (::unlink(path.c_str()) != 0)
        return fail_errno(errno);
    return {};
}

Folder::Folder(const std::filesystem::path &path)
    : handle_(path.empty() ? -1 : ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
      joined_(path.native()) {
    if (!joined_.empty() && joined_.back() != '/')
        joined_ += '/';
    base_ = joined_.size();
}

Folder::~Folder() {
    close_fd(fd_of(handle_));
}

ReadOutcome read_for_verification(const std::filesystem::path &path,
                                  std::span<unsigned char> buffer, ByteSink &sink) {
    return read_at(AT_FDCWD, path.c_str(), buffer, sink);
}

ReadOutcome read_for_verification(Folder &folder, const std::string &relative,
                                  std::span<unsigned char> buffer, ByteSink &sink) {
    if (folder.handle_ >= 0)
        return read_at(fd_of(folder.handle_), relative.c_str(), buffer, sink);
    // Joined as text: a path object per file would cost as much again.
    folder.joined_.resize(folder.base_);
    folder.joined_ += relative;
    return read_at(AT_FDCWD, folder.joined_.c_str(), buffer, sink);
}

void StagedFile::discard() noexcept {
    (void)file_.close();
    if (!committed_ && !path_.empty()) {
        ::unlink(path_.c_str());
        committed_ = true;
    }
    let_go(in_hand_);
}

support::Result<StagedFile>
StagedFile::create(const std::filesystem::path &target,
                   const std::function<bool(const std::filesystem::path &)> &name_taken) {
    // A staged file's path is its folder's text and its own name.
    const std::string_view folder = folder_text(target);
    const std::string_view name = name_part(target);
    // What the direct creation of a file at such a path would answer.
    if (name.empty() || name == "." || name == "..")
        return fail_errno(EISDIR);

    // A replaced file keeps the permissions it had.
    struct stat existing {};
    const bool keep_mode = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);

    for (int attempt = 0; attempt < 16; ++attempt) {
        // Built as text beside the target's own: one path object, not one per step.
        std::string text_of_candidate;
        text_of_candidate.reserve(folder.size() + name.size() + 32);
        text_of_candidate += folder;
        text_of_candidate += staged_file_name(name);
        std::filesystem::path candidate(std::move(text_of_candidate));
        if (name_taken && name_taken(candidate))
            continue;
        // Known before it exists, so that no early end can miss it.
        int slot = hold_in_hand(candidate);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int code = errno;
            let_go(slot);
            if (code == EEXIST)
                continue;
            return fail_errno(code);
        }
        // Held while it is written, so that another run's sweep leaves it alone.
        ::flock(fd, LOCK_EX | LOCK_NB);
        if (keep_mode)
            ::fchmod(fd, existing.st_mode & 07777);
        StagedFile staged(File(fd), std::move(candidate), target);
        staged.in_hand_ = slot;
        return staged;
    }
    return fail_errno(EEXIST);
}

support::Result<> StagedFile::write(std::span<const char> bytes) {
    if (auto written = file_.write_all(bytes); !written)
        return written;
    written_ += bytes.size();
    unflushed_ += bytes.size();
    if (unflushed_ >= writeback_step) {
#ifdef SYNC_FILE_RANGE_WRITE
        // Only a hint to start writing back; the sync at the end is what counts.
        ::sync_file_range(fd_of(file_.handle_), static_cast<off_t>(written_ - unflushed_),
                          static_cast<off_t>(unflushed_), SYNC_FILE_RANGE_WRITE);
#endif
        unflushed_ = 0;
    }
    return {};
}

support::Result<> StagedFile::sync() {
    if (::fsync(fd_of(file_.handle_)) != 0)
        return fail_errno(errno);
    return file_.close();
}

support::Result<> StagedFile::replace_target() {
    if (::rename(path_.c_str(), target_.c_str()) != 0)
        return fail_errno(errno);
    committed_ = true;
    let_go(in_hand_);
    return {};
}

StagingArea::StagingArea(std::function<bool(const std::filesystem::path &)> name_taken)
    : name_taken_(std::move(name_taken)) {}

support::Result<StagedFile> StagingArea::stage(const std::filesystem::path &target) {
    // Files of one folder mostly come one after the other: the last folder is known by its text.
    const std::string_view text_of_folder = folder_text(target);
    if (!last_found_ || text_of_folder != last_folder_) {
        const auto folder = target.parent_path();
        auto [place, first_visit] = leftovers_.try_emplace(folder);
        auto &found = place->second;
        if (first_visit) {
            if (DIR *listing = ::opendir(folder.empty() ? "." : folder.c_str())) {
                while (const dirent *item = ::readdir(listing)) {
                    if (item->d_type != DT_REG && item->d_type != DT_UNKNOWN)
                        continue;
                    const std::string_view name = item->d_name;
                    if (const auto part = staged_name_part(name))
                        found.emplace(std::string(*part), folder / name);
                }
                ::closedir(listing);
            }
        }
        last_folder_.assign(text_of_folder);
        last_found_ = &found;
    }
    auto &found = *last_found_;
    if (!found.empty()) {
        const auto [first, last] = found.equal_range(std::string(name_part(target)));
        for (auto leftover = first; leftover != last; ++leftover)
            remove_unless_written(leftover->second);
        found.erase(first, last);
    }
    return StagedFile::create(target, name_taken_);
}

void remove_staged_files() noexcept {
    for (std::size_t i = 0; i < std::size(in_hand.state); ++i)
        if (in_hand.state[i].load() == 2)
            ::unlink(in_hand.path[i]);
}

} // namespace platform
