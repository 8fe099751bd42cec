#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "support/command_context.hpp"
#include "support/result.hpp"

// The update engine's task commands: the call's "args" member (or null for a command that takes
// none) in, a compact JSON answer out.
namespace update {

support::Result<std::string> check_for_updates(const nlohmann::json &args,
                                               support::CommandContext &context);
support::Result<std::string> repair_check(const nlohmann::json &args,
                                          support::CommandContext &context);
support::Result<std::string> download_updates(const nlohmann::json &args,
                                              support::CommandContext &context);

} // namespace update
