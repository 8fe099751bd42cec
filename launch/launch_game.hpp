#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "support/command_context.hpp"
#include "support/result.hpp"

namespace launch {

// Command `launch_game`: writes the realm lines and starts Wow.exe; answers null.
support::Result<std::string> launch_game(const nlohmann::json &args,
                                         support::CommandContext &context);

} // namespace launch
