#pragma once

#include <filesystem>

#include "support/result.hpp"

namespace platform {

// Starts a program with no arguments in the given working directory, inheriting environment and
// standard streams, without waiting for it. The error text is the system's, "{} (os error {})".
support::Result<> start_detached_process(const std::filesystem::path &program,
                                         const std::filesystem::path &working_dir);

} // namespace platform
