#pragma once

#include <string>

namespace platform {

// "404 Not Found", or "599 <unknown status code>" for a code without a standard reason phrase.
std::string status_text(long code);

} // namespace platform
