#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "support/result.hpp"

namespace support {

// Looks up a named argument of a command call. The call must be a JSON object; the error texts
// name the command and the key.
Result<const nlohmann::json *> take_argument(const nlohmann::json &call, std::string_view command,
                                             std::string_view key);

// The text of a present argument that its reader refused.
std::string invalid_argument_text(std::string_view command, std::string_view key,
                                  std::string_view message);

} // namespace support
