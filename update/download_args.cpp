/*
 * Reads the download_updates and repair_check argument records through read_record, each described
 * by a table of keys and member readers.
 */
#include "update/download_args.hpp"

#include "update/record_form.hpp"

namespace update {
namespace {

// Each filesToDownload element goes through read_file_to_download, so an element may be sent as an
// object or as an array of its fields.
constexpr Field<DownloadUpdatesArgs> download_updates_args_fields[] = {
    {"filesToDownload",
     &member::list<&DownloadUpdatesArgs::files_to_download, &read_file_to_download>},
    {"speedLimitMbps", &member::f64_or_none<&DownloadUpdatesArgs::speed_limit_mbps>},
};

constexpr Form<DownloadUpdatesArgs> download_updates_args_form{
    download_updates_args_fields, 1, "struct DownloadUpdatesArgs",
    "struct DownloadUpdatesArgs with 2 elements"};

// mode is read as text and is not checked against any set of values here.
constexpr Field<RepairCheckArgs> repair_check_args_fields[] = {
    {"mode", &member::text<&RepairCheckArgs::mode>},
};

constexpr Form<RepairCheckArgs> repair_check_args_form{
    repair_check_args_fields, 1, "struct RepairCheckArgs", "struct RepairCheckArgs with 1 element"};

} // namespace

support::Result<DownloadUpdatesArgs> read_download_updates_args(const nlohmann::json &value) {
    return read_record(value, download_updates_args_form);
}

support::Result<RepairCheckArgs> read_repair_check_args(const nlohmann::json &value) {
    return read_record(value, repair_check_args_form);
}

} // namespace update
