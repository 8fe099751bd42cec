#pragma once

#include <filesystem>

#include "support/result.hpp"

namespace platform {

// The per-user base folders that an application's own folders live under.
enum class UserFolder { config, data, local_data, cache };

// Any thread. The folder as the system names it for the user running the program; nothing is
// created. The error names what is missing.
support::Result<std::filesystem::path> user_folder(UserFolder folder);

} // namespace platform
