#pragma once

#include <optional>
#include <string>
#include <vector>

// What a command-line tool is started with, as UTF-8 text, and its standard streams as bytes.
namespace platform {

// The program's arguments, its own name first. Windows reads them from the UTF-16 command line
// (the narrow argv would have passed through the ANSI code page).
std::vector<std::string> command_line_arguments(int argc, char **argv);

// An environment variable's value, or nothing when it is not set.
std::optional<std::string> environment_variable(const char *name);

// Standard input, output and error carry bytes as they are: no "\n" becomes CR LF.
void use_binary_standard_streams();

} // namespace platform
