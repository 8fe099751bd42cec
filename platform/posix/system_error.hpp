#pragma once

#include <string>

namespace platform::posix {

// The system's own description of an error number, the one text every failure here is given.
std::string system_error_text(int code);

} // namespace platform::posix
