/*
 * Arguments and environment values pass through as the bytes the process was given; standard
 * streams need no mode change.
 */
#include "platform/command_line.hpp"

#include <cstdlib>

namespace platform {

std::vector<std::string> command_line_arguments(int argc, char **argv) {
    return std::vector<std::string>(argv, argv + argc);
}

std::optional<std::string> environment_variable(const char *name) {
    if (const char *value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
}

void use_binary_standard_streams() {
    // Streams are bytes here already.
}

} // namespace platform
