#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "distribution/records.hpp"
#include "platform/file.hpp"

namespace update {

struct FileVerification {
    bool needs_update = true;
    std::string actual; // "missing", "error" or the 8-digit lowercase digest
};

// The expected text: the listed hash lower-cased, then trimmed of white space.
std::string expected_hash_text(std::string_view hash);

FileVerification verify_file(const std::filesystem::path &path,
                             const distribution::FileEntry &entry);

// The same for a path relative to a folder held open, against an expected text already made by
// expected_hash_text: spares walking the folder's own path again, and making the text twice,
// for every file of a long list.
FileVerification verify_file_in(platform::Folder &folder, const std::string &relative,
                                std::string_view expected_text);

} // namespace update
