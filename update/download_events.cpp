#include "update/download_events.hpp"

#include "support/json_fields.hpp"

namespace update {
namespace {

namespace jw = support::json;
using Complete = DownloadCompletePayload;

// "error" is left out altogether when absent.
constexpr jw::WrittenField<Complete> complete_fields[] = {
    {"success", nullptr, &jw::member::boolean<&Complete::success>},
    {"error", nullptr, &jw::member::present_text<&Complete::error>,
     &jw::member::present<&Complete::error>},
};

} // namespace

// Two of these go out for every file, so the object is written straight, member by member, with
// each key's quotes, colon and separating comma as one piece.
EventMessage write_download_progress(std::string_view event,
                                     const DownloadProgressPayload &record) {
    std::string out;
    out.reserve(320 + record.current_file_path.size());
    out += R"({"currentFileIndex":)";
    jw::write_u64(out, record.current_file_index);
    out += R"(,"totalFiles":)";
    jw::write_u64(out, record.total_files);
    out += R"(,"currentFilePath":)";
    jw::write_string(out, record.current_file_path);
    out += R"(,"currentFileBytes":)";
    jw::write_u64(out, record.current_file_bytes);
    // Always present, null when the server declared no length.
    out += R"(,"currentFileTotal":)";
    if (record.current_file_total)
        jw::write_u64(out, *record.current_file_total);
    else
        out += "null";
    out += R"(,"overallPercent":)";
    jw::write_double(out, record.overall_percent);
    out += R"(,"totalBytesToDownload":)";
    jw::write_u64(out, record.total_bytes_to_download);
    out += R"(,"totalBytesDownloaded":)";
    jw::write_u64(out, record.total_bytes_downloaded);
    out += R"(,"speedBytesPerSec":)";
    jw::write_double(out, record.speed_bytes_per_sec);
    out += '}';
    return {std::string(event), std::move(out)};
}

EventMessage write_download_complete(std::string_view event, const Complete &record) {
    std::string out;
    jw::write_object(out, record, complete_fields);
    return {std::string(event), std::move(out)};
}

} // namespace update
