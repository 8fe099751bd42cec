#include "platform/executable_path.hpp"

#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/posix/system_error.hpp"

namespace platform {
namespace {

// Taken before main runs, so a relative start path keeps meaning what it meant at the start.
const std::filesystem::path start_directory = [] {
    std::error_code error;
    auto directory = std::filesystem::current_path(error);
    return error ? std::filesystem::path() : directory;
}();

std::optional<std::filesystem::path> against_start_directory(const std::filesystem::path &path) {
    if (path.is_absolute())
        return path.lexically_normal();
    if (start_directory.empty())
        return std::nullopt;
    return (start_directory / path).lexically_normal();
}

bool is_executable_file(const std::filesystem::path &path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// A bare program name is found the way the shell found it: the first match along PATH.
std::optional<std::filesystem::path> search_path(std::string_view name) {
    const char *search = std::getenv("PATH");
    if (search == nullptr)
        return std::nullopt;
    std::string_view rest = search;
    for (;;) {
        const auto colon = rest.find(':');
        const auto entry = rest.substr(0, colon);
        // An empty entry is the working directory.
        const auto candidate = std::filesystem::path(entry.empty() ? "." : entry) / name;
        if (is_executable_file(candidate))
            return against_start_directory(candidate);
        if (colon == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

// The path the program was started by, links left as they are.
std::optional<std::filesystem::path> started_path() {
    const auto *execfn = reinterpret_cast<const char *>(::getauxval(AT_EXECFN));
    if (execfn != nullptr && *execfn != '\0')
        return against_start_directory(execfn);
    const std::string_view argv0 = program_invocation_name;
    if (argv0.empty())
        return std::nullopt;
    if (argv0.find('/') != std::string_view::npos)
        return against_start_directory(argv0);
    return search_path(argv0);
}

// The kernel's record of the image file, with every link resolved.
support::Result<std::filesystem::path> image_path() {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            const int code = errno;
            return support::fail("{} (os error {})", posix::system_error_text(code), code);
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

support::Result<std::filesystem::path> executable_path() {
    // A launcher started through a link placed in a game folder works on that folder.
    if (auto started = started_path())
        return std::move(*started);
    return image_path();
}

support::Result<std::filesystem::path> resource_dir() {
    // The folder the image file itself lies in.
    const auto image = image_path();
    if (!image || !image->has_parent_path() || image->parent_path() == *image) {
        return support::fail("no resource directory");
    }
    return image->parent_path();
}

} // namespace platform
