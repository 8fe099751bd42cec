#pragma once

#include <filesystem>

#include "support/result.hpp"

namespace platform {

// The full path of the running executable, as the system reports it (no canonicalisation).
support::Result<std::filesystem::path> executable_path();

// The application's resource directory (the fallback of the launcher directory).
support::Result<std::filesystem::path> resource_dir();

} // namespace platform
