#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "support/result.hpp"
#include "update/check_result.hpp"

// Readers of the argument records that the page sends under "args": an object goes to the object
// form, an array to the array form, anything else is refused. Each yields its record or the
// reader's message (the framework wraps it into its invalid-argument text).
namespace update {

struct DownloadUpdatesArgs {
    std::vector<FileToDownload> files_to_download;
    std::optional<double> speed_limit_mbps; // MiB per second; none when absent or null
};

struct RepairCheckArgs {
    std::string mode;
};

support::Result<DownloadUpdatesArgs> read_download_updates_args(const nlohmann::json &value);
support::Result<RepairCheckArgs> read_repair_check_args(const nlohmann::json &value);

} // namespace update
