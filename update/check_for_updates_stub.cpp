/*
 * Answers every update-check call with a failure, whatever its arguments.
 */
#include "update/commands.hpp"

namespace update {

support::Result<std::string> check_for_updates(const nlohmann::json&, support::CommandContext&) {
    return support::fail("check_for_updates: not built yet");
}

} // namespace update
