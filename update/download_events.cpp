#include "update/download_events.hpp"

#include "support/json_fields.hpp"

namespace update {
namespace {

namespace jw = support::json;
using Progress = DownloadProgressPayload;
using Complete = DownloadCompletePayload;

constexpr jw::WrittenField<Progress> progress_fields[] = {
    {"currentFileIndex", nullptr, &jw::member::unsigned_number<&Progress::current_file_index>},
    {"totalFiles", nullptr, &jw::member::unsigned_number<&Progress::total_files>},
    {"currentFilePath", nullptr, &jw::member::text<&Progress::current_file_path>},
    {"currentFileBytes", nullptr, &jw::member::unsigned_number<&Progress::current_file_bytes>},
    // Always present, null when the server declared no length.
    {"currentFileTotal", nullptr,
     &jw::member::unsigned_number_or_null<&Progress::current_file_total>},
    {"overallPercent", nullptr, &jw::member::number<&Progress::overall_percent>},
    {"totalBytesToDownload", nullptr,
     &jw::member::unsigned_number<&Progress::total_bytes_to_download>},
    {"totalBytesDownloaded", nullptr,
     &jw::member::unsigned_number<&Progress::total_bytes_downloaded>},
    {"speedBytesPerSec", nullptr, &jw::member::number<&Progress::speed_bytes_per_sec>},
};

// "error" is left out altogether when absent.
constexpr jw::WrittenField<Complete> complete_fields[] = {
    {"success", nullptr, &jw::member::boolean<&Complete::success>},
    {"error", nullptr, &jw::member::present_text<&Complete::error>,
     &jw::member::present<&Complete::error>},
};

} // namespace

EventMessage write_download_progress(std::string_view event, const Progress &record) {
    std::string out;
    out.reserve(256 + record.current_file_path.size());
    jw::write_object(out, record, progress_fields);
    return {std::string(event), std::move(out)};
}

EventMessage write_download_complete(std::string_view event, const Complete &record) {
    std::string out;
    jw::write_object(out, record, complete_fields);
    return {std::string(event), std::move(out)};
}

} // namespace update
