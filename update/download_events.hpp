#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace update {

inline constexpr std::string_view download_progress_event = "download-progress";
inline constexpr std::string_view download_complete_event = "download-complete";

struct DownloadProgressPayload {
    std::uint64_t current_file_index = 0;
    std::uint64_t total_files = 0;
    std::string current_file_path;
    std::uint64_t current_file_bytes = 0;
    std::optional<std::uint64_t> current_file_total;
    double overall_percent = 0.0;
    std::uint64_t total_bytes_to_download = 0;
    std::uint64_t total_bytes_downloaded = 0;
    double speed_bytes_per_sec = 0.0;
};

struct DownloadCompletePayload {
    bool success = true;
    std::optional<std::string> error; // left out of the JSON when absent
};

// An event as the framework sends it: its name and the record's compact JSON text.
struct EventMessage {
    std::string name;
    std::string payload_json;
};

EventMessage write_download_progress(std::string_view event, const DownloadProgressPayload &record);
EventMessage write_download_complete(std::string_view event, const DownloadCompletePayload &record);

} // namespace update
