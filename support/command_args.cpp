/*
 * Looks up named arguments in a command call's JSON object and builds the error texts for a
 * missing or refused argument, each text naming the command and the key.
 */
#include "support/command_args.hpp"

#include <nlohmann/json.hpp>

namespace support {

Result<const nlohmann::json *> take_argument(const nlohmann::json &call, std::string_view command,
                                             std::string_view key) {
    if (!call.is_object()) {
        return fail(
            "invalid args `{}` for command `{}`: the call's arguments are not a JSON object", key,
            command);
    }
    const auto found = call.find(key);
    if (found == call.end()) {
        return fail("command {} missing required key {}", command, key);
    }
    // The pointer refers into `call`, so it stays valid only while that object lives unchanged.
    return &*found;
}

std::string invalid_argument_text(std::string_view command, std::string_view key,
                                  std::string_view message) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, message);
}

} // namespace support
