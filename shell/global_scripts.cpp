/*
 * Returns copies of the two embedded global API scripts, bridge first.
 */
#include "shell/global_scripts.hpp"

#include "shell_scripts.hpp"

namespace shell {

std::vector<std::string> global_api_scripts() {
    return {std::string(scripts::global_api), std::string(scripts::opener_api)};
}

} // namespace shell
