#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

} // namespace update
