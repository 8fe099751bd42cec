#pragma once

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "distribution/records.hpp"
#include "support/command_context.hpp"
#include "support/result.hpp"
#include "update/check_log.hpp"
#include "update/check_result.hpp"

namespace update {

// The verification of a whole file list: the answer and the log's rows, whose texts are views
// into the list and into `texts`.
struct CheckedFiles {
    UpdateCheckResult result;
    std::vector<CheckedFileRow> rows;
    std::deque<std::string> texts;
};

// Verifies every entry of gameFiles, then of updates, in list order, under the launcher directory.
// An entry whose listed path is refused is never looked at; it only gets a refused row. The
// entries' paths are put in their listed form where they stand; the list must outlive the rows.
CheckedFiles check_listed_files(const std::filesystem::path &launcher_dir,
                                distribution::ListedFiles &list);

// Command `check_for_updates` (takes no "args"): the compact JSON of its UpdateCheckResult.
support::Result<std::string> check_for_updates(const nlohmann::json &args,
                                               support::CommandContext &context);

} // namespace update
