#include "platform/executable_path.hpp"

#include <sys/auxv.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace platform {

support::Result<std::filesystem::path> executable_path() {
    // The kernel's own record of the image; readlink reports it without further resolution.
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return support::fail("{} (os error {})", std::strerror(errno), errno);
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

support::Result<std::filesystem::path> resource_dir() {
    // The name the program was started by; relative names are taken against the working
    // directory, which start-up has not changed yet when this is needed.
    const auto *started_as = reinterpret_cast<const char *>(::getauxval(AT_EXECFN));
    if (started_as == nullptr || *started_as == '\0') {
        return support::fail("no resource directory");
    }
    std::error_code error;
    const auto full = std::filesystem::absolute(started_as, error);
    if (error || !full.has_parent_path() || full.parent_path() == full) {
        return support::fail("no resource directory");
    }
    return full.parent_path();
}

} // namespace platform
