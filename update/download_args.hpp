#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "support/result.hpp"
#include "update/check_result.hpp"

// Readers of the argument records that the page sends under "args". Each yields its record or
// the reader's message (the framework wraps it into its invalid-argument text).
namespace update {

struct DownloadUpdatesArgs {
    std::vector<FileToDownload> files_to_download;
    std::optional<double> speed_limit_mbps; // MiB per second; none when absent or null
};

struct RepairCheckArgs {
    std::string mode;
};

support::Result<DownloadUpdatesArgs> read_download_updates_args_object(const nlohmann::json &value);
support::Result<DownloadUpdatesArgs> read_download_updates_args_array(const nlohmann::json &value);
support::Result<FileToDownload> read_file_to_download_object(const nlohmann::json &value);
support::Result<FileToDownload> read_file_to_download_array(const nlohmann::json &value);
support::Result<RepairCheckArgs> read_repair_check_args_object(const nlohmann::json &value);
support::Result<RepairCheckArgs> read_repair_check_args_array(const nlohmann::json &value);

// Any JSON value: an object or an array goes to the matching form, anything else is refused.
support::Result<DownloadUpdatesArgs> read_download_updates_args(const nlohmann::json &value);
support::Result<FileToDownload> read_file_to_download(const nlohmann::json &value);
support::Result<RepairCheckArgs> read_repair_check_args(const nlohmann::json &value);

std::string describe_download_updates_args();
std::string describe_file_to_download();
std::string describe_repair_check_args();

// What a message says about a value it found: "integer `5`", "string \"a\"", "map"...
std::string describe_json_value(const nlohmann::json &value);

} // namespace update
