#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "support/result.hpp"

namespace update {

// A downloaded file in the making: the bytes go to a hidden file beside the local path, which
// replaces the local file only once everything is written and synced. Until then the file in
// hand stays as it was; a staged file that is dropped uncommitted removes itself.
class StagedFile {
public:
    // name_taken tells whether a candidate path is one that the run must not use (its own files).
    // Errors are the system's text alone; the caller names the step and the local path.
    static support::Result<StagedFile>
    create(const std::filesystem::path &local_path,
           const std::function<bool(const std::filesystem::path &)> &name_taken);

    StagedFile(StagedFile &&other) noexcept;
    StagedFile &operator=(StagedFile &&other) noexcept;
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;
    ~StagedFile();

    // Writes every byte, repeating partial writes.
    support::Result<> write(std::span<const char> bytes);
    // Commits data and metadata to storage.
    support::Result<> sync();
    // Puts the synced file in place of the local path.
    support::Result<> replace_local();

    const std::filesystem::path &temp_path() const { return temp_path_; }

private:
    StagedFile(int fd, std::filesystem::path temp_path, std::filesystem::path local_path);
    void discard() noexcept;

    int fd_ = -1;
    std::filesystem::path temp_path_;
    std::filesystem::path local_path_;
    std::size_t unflushed_ = 0;
    std::size_t written_ = 0;
    bool committed_ = false;
};

} // namespace update
