/*
 * A download_updates that always fails with a fixed message, whatever its arguments.
 */
#include "update/commands.hpp"

namespace update {

support::Result<std::string> download_updates(const nlohmann::json&, support::CommandContext&) {
    return support::fail("download_updates: not built yet");
}

} // namespace update
