#include "update/version_cache.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "support/text.hpp"

namespace update {
namespace {

std::string errno_text(int code) {
    return std::generic_category().message(code);
}

} // namespace

std::optional<std::string> read_version_cache(const std::filesystem::path &launcher_dir) {
    const auto path = launcher_dir / version_cache_file_name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::string content;
    char chunk[4096];
    bool failed = false;
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            failed = true; // a directory at the path lands here too
            break;
        }
        if (got == 0)
            break;
        content.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    // Every failure, invalid UTF-8 included, means that no version is known.
    if (failed || !support::is_valid_utf8(content))
        return std::nullopt;
    const auto version = support::trim_white_space(content);
    if (version.empty())
        return std::nullopt;
    return std::string(version);
}

support::Result<> write_version_cache(const std::filesystem::path &launcher_dir,
                                      std::string_view version) {
    const auto path = launcher_dir / version_cache_file_name;
    const auto text = support::trim_white_space(version);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return support::fail("Failed to write version cache: {}", errno_text(errno));
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            const int code = errno;
            ::close(fd);
            return support::fail("Failed to write version cache: {}", errno_text(code));
        }
        done += static_cast<std::size_t>(put);
    }
    if (::close(fd) != 0)
        return support::fail("Failed to write version cache: {}", errno_text(errno));
    return {};
}

} // namespace update
