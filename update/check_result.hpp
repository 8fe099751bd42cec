#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "support/result.hpp"

namespace update {

struct FileToDownload {
    std::string path;
    std::string source; // "game-files" or "updates"
    std::uint64_t size = 0;
};

struct UpdateCheckResult {
    bool up_to_date = true;
    std::uint64_t files_needing_update = 0;
    std::vector<FileToDownload> files_to_download;
};

void write_file_to_download(std::string &out, const FileToDownload &file);
std::string write_check_result(const UpdateCheckResult &result);

// One element of the download's list, as the page sends it: an object or an array of the fields.
support::Result<FileToDownload> read_file_to_download(const nlohmann::json &value);

} // namespace update
