/*
 * Gives `repair_check` a body that always fails with a fixed message.
 */
#include "update/commands.hpp"

namespace update {

support::Result<std::string> repair_check(const nlohmann::json&, support::CommandContext&) {
    return support::fail("repair_check: not built yet");
}

} // namespace update
