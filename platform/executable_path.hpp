#pragma once

#include <filesystem>

#include "support/result.hpp"

namespace platform {

// The full path of the running executable as it was started, made absolute against the working
// directory of the start; links are not resolved.
support::Result<std::filesystem::path> executable_path();

// The application's resource directory (the fallback of the launcher directory).
support::Result<std::filesystem::path> resource_dir();

} // namespace platform
