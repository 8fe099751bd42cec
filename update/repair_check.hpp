#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "distribution/records.hpp"
#include "support/command_context.hpp"
#include "support/result.hpp"
#include "update/check_result.hpp"

namespace update {

// Which listed files a repair schedules: every one in a full repair, those whose local copy fails
// verification in a quick one. Refused listed paths are left out and never looked at.
UpdateCheckResult schedule_repair(const distribution::ListDistributionResult &list,
                                  const std::filesystem::path &launcher_dir, bool full);

// Command `repair_check`: its "args" member, a RepairCheckArgs, in; the compact JSON of its
// UpdateCheckResult out.
support::Result<std::string> repair_check(const nlohmann::json &args,
                                          support::CommandContext &context);

} // namespace update
