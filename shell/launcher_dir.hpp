#pragma once

#include <filesystem>
#include <string>

#include "support/result.hpp"

namespace shell {

// The folder holding the running executable; every local path is joined to it. Any thread.
support::Result<std::filesystem::path> resolve_launcher_dir();

// The folder as UTF-8 text, or "Invalid path" when it has no UTF-8 form.
support::Result<std::string> install_dir_text(const std::filesystem::path &dir);

// resolve_launcher_dir, then install_dir_text.
support::Result<std::string> get_install_dir();

} // namespace shell
