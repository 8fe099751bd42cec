/*
 * Answers the launch_game command with a failure, whatever its arguments.
 */
#include "launch/commands.hpp"

namespace launch {

support::Result<std::string> launch_game(const nlohmann::json&, support::CommandContext&) {
    return support::fail("launch_game: not built yet");
}

} // namespace launch
