#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "distribution/records.hpp"

namespace update {

struct FileVerification {
    bool needs_update = true;
    std::string actual; // "missing", "error" or the 8-digit lowercase digest
};

// The expected text: the listed hash lower-cased, then trimmed of white space.
std::string expected_hash_text(std::string_view hash);

FileVerification verify_file(const std::filesystem::path &path,
                             const distribution::FileEntry &entry);

// The same for a native, NUL-terminated path text: spares a path object per file in long lists.
FileVerification verify_native_file(const char *native_path, const distribution::FileEntry &entry);

// The same against an expected text already made by expected_hash_text: spares making it twice
// when the caller keeps it anyway.
FileVerification verify_native_file_expecting(const char *native_path,
                                              std::string_view expected_text);

// The same for a path relative to an open directory (or AT_FDCWD): spares walking the
// directory's own path again for every file.
FileVerification verify_file_at(int dir_fd, const char *path, std::string_view expected_text);

} // namespace update
