#include "update/download_events.hpp"

#include "support/json_write.hpp"

namespace update {

namespace json = support::json;

void write_current_file_total(std::string &out, const std::optional<std::uint64_t> &total) {
    json::write_key(out, "currentFileTotal", false);
    if (total) {
        json::write_u64(out, *total);
    } else {
        out += "null";
    }
}

EventMessage write_download_progress(std::string_view event,
                                     const DownloadProgressPayload &record) {
    std::string out;
    out.reserve(256 + record.current_file_path.size());
    out += '{';
    json::write_key(out, "currentFileIndex", true);
    json::write_u64(out, record.current_file_index);
    json::write_key(out, "totalFiles", false);
    json::write_u64(out, record.total_files);
    json::write_key(out, "currentFilePath", false);
    json::write_string(out, record.current_file_path);
    json::write_key(out, "currentFileBytes", false);
    json::write_u64(out, record.current_file_bytes);
    write_current_file_total(out, record.current_file_total);
    json::write_key(out, "overallPercent", false);
    json::write_double(out, record.overall_percent);
    json::write_key(out, "totalBytesToDownload", false);
    json::write_u64(out, record.total_bytes_to_download);
    json::write_key(out, "totalBytesDownloaded", false);
    json::write_u64(out, record.total_bytes_downloaded);
    json::write_key(out, "speedBytesPerSec", false);
    json::write_double(out, record.speed_bytes_per_sec);
    out += '}';
    return {std::string(event), std::move(out)};
}

EventMessage write_download_complete(std::string_view event,
                                     const DownloadCompletePayload &record) {
    std::string out = "{";
    json::write_key(out, "success", true);
    json::write_bool(out, record.success);
    if (record.error) {
        json::write_key(out, "error", false);
        json::write_string(out, *record.error);
    }
    out += '}';
    return {std::string(event), std::move(out)};
}

} // namespace update
