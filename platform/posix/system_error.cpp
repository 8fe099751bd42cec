/*
 * Turns an error number into the system's message text for it.
 */
#include "platform/posix/system_error.hpp"

#include <system_error>

namespace platform::posix {

std::string system_error_text(int code) {
    return std::system_category().message(code);
}

} // namespace platform::posix
