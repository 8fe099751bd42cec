#pragma once

#include <filesystem>
#include <string>

#include "support/result.hpp"

namespace shell {

support::Result<std::filesystem::path> resolve_launcher_dir();
support::Result<std::string> get_install_dir();

} // namespace shell
