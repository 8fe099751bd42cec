/*
 * Stages a download in a hidden temporary file beside its destination and then swaps it in with a
 * rename. StagedFile::create picks an unused name and opens it exclusively, write appends bytes,
 * sync flushes and closes the descriptor, and replace_local renames the file over the local path,
 * in that order. Until replace_local succeeds, destroying or move-assigning over the object closes
 * the descriptor and unlinks the temporary file.
 */
#include "update/download_file.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace update {
namespace {

// Writeback is started every so many bytes, so the closing sync finds little left to do and the
// disk works while the network delivers.
constexpr std::size_t writeback_step = 8 * 1024 * 1024;
// Room for the prefix and suffix within the usual 255-byte name limit.
constexpr std::size_t max_name_part = 200;

// Turns an errno value into the system's message text, which becomes the whole error string.
std::string system_text(int error) {
    return std::system_category().message(error);
}

std::string random_suffix() {
    // Seeded once per thread, so concurrent runs need no lock; each call yields 64 bits, printed
    // as 16 zero-padded hex digits.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    return fmt::format("{:016x}", generator());
}

} // namespace

StagedFile::StagedFile(int fd, std::filesystem::path temp_path, std::filesystem::path local_path)
    : fd_(fd), temp_path_(std::move(temp_path)), local_path_(std::move(local_path)) {}

// Marking the source committed with fd -1 leaves it owning nothing, so its destructor neither
// closes nor unlinks.
StagedFile::StagedFile(StagedFile &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), temp_path_(std::move(other.temp_path_)),
      local_path_(std::move(other.local_path_)), unflushed_(other.unflushed_),
      written_(other.written_), committed_(std::exchange(other.committed_, true)) {}

StagedFile &StagedFile::operator=(StagedFile &&other) noexcept {
    if (this != &other) {
        // Drops this object's own temporary file before taking over the other's.
        discard();
        fd_ = std::exchange(other.fd_, -1);
        temp_path_ = std::move(other.temp_path_);
        local_path_ = std::move(other.local_path_);
        unflushed_ = other.unflushed_;
        written_ = other.written_;
        committed_ = std::exchange(other.committed_, true);
    }
    return *this;
}

StagedFile::~StagedFile() {
    discard();
}

void StagedFile::discard() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // Setting committed_ after the unlink makes a second discard, such as the destructor after a
    // move-assignment, do nothing.
    if (!committed_ && !temp_path_.empty()) {
        ::unlink(temp_path_.c_str());
        committed_ = true;
    }
}

support::Result<StagedFile>
StagedFile::create(const std::filesystem::path &local_path,
                   const std::function<bool(const std::filesystem::path &)> &name_taken) {
    const auto folder = local_path.parent_path();
    std::string name = local_path.filename().string();
    if (name.size() > max_name_part)
        name.resize(max_name_part);

    // A replaced file keeps the permissions it had.
    mode_t mode = 0666;
    struct stat existing {};
    // Only an existing regular file lends its mode; a missing path or a directory leaves the new
    // file at 0666.
    const bool keep_mode = ::stat(local_path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);

    // With a 200-byte name part the candidate is 1 + 200 + 1 + 16 + 5 = 223 bytes. O_EXCL never
    // opens an existing file, so a name clash only costs an attempt, and 16 clashes end in the
    // EEXIST text.
    for (int attempt = 0; attempt < 16; ++attempt) {
        auto candidate = folder / fmt::format(".{}.{}.part", name, random_suffix());
        if (name_taken && name_taken(candidate))
            continue;
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return support::fail_text(system_text(errno));
        }
        if (keep_mode)
            ::fchmod(fd, existing.st_mode & 07777);
        return StagedFile(fd, std::move(candidate), local_path);
    }
    return support::fail_text(system_text(EEXIST));
}

support::Result<> StagedFile::write(std::span<const char> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return support::fail_text(system_text(errno));
        }
        // Without this check a write that returns 0 would loop forever.
        if (written == 0)
            return support::fail_text("the file accepted no bytes");
        const auto count = static_cast<std::size_t>(written);
        bytes = bytes.subspan(count);
        written_ += count;
        unflushed_ += count;
    }
    // The range is the bytes written since the last hint. Two 4 MiB writes give offset 0, length 8
    // MiB; the next two give offset 8 MiB, length 8 MiB.
    if (unflushed_ >= writeback_step) {
        // Only a hint to start writing back; the sync at the end is what counts.
        ::sync_file_range(fd_, static_cast<off_t>(written_ - unflushed_),
                          static_cast<off_t>(unflushed_), SYNC_FILE_RANGE_WRITE);
        unflushed_ = 0;
    }
    return {};
}

support::Result<> StagedFile::sync() {
    if (::fsync(fd_) != 0)
        return support::fail_text(system_text(errno));
    // fd_ is cleared before close, so a failed close is not repeated by discard.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0)
        return support::fail_text(system_text(errno));
    return {};
}

support::Result<> StagedFile::replace_local() {
    // If the rename fails, committed_ stays false and the destructor removes the temporary file,
    // leaving the local file as it was.
    if (::rename(temp_path_.c_str(), local_path_.c_str()) != 0) {
        return support::fail_text(system_text(errno));
    }
    committed_ = true;
    return {};
}

} // namespace update
