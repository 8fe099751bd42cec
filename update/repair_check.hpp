#pragma once

#include <filesystem>

#include "distribution/records.hpp"
#include "update/check_result.hpp"

namespace update {

// Which listed files a repair schedules: every one in a full repair, those whose local copy fails
// verification in a quick one. Refused listed paths are left out and never looked at.
UpdateCheckResult schedule_repair(const distribution::ListDistributionResult &list,
                                  const std::filesystem::path &launcher_dir, bool full);

} // namespace update
