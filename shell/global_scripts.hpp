#pragma once

#include <string>
#include <vector>

namespace shell {

// The two global API scripts that the framework adds to every page, in order: the bridge's API
// as `window.__LAUNCHER__`, then the link opener's `opener` member of it.
std::vector<std::string> global_api_scripts();

} // namespace shell
