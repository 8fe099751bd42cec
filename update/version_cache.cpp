/*
 * Keeps the launcher's last known version in a text file under its directory. White space is
 * trimmed on both write and read, so a written value reads back in its trimmed form.
 */
#include "update/version_cache.hpp"

#include "platform/file.hpp"
#include "support/text.hpp"

namespace update {

std::optional<std::string> read_version_cache(const std::filesystem::path &launcher_dir) {
    // Every failure, invalid UTF-8 included, means that no version is known.
    const auto content = platform::read_file(launcher_dir / version_cache_file_name);
    if (!content || !support::is_valid_utf8(*content))
        return std::nullopt;
    const auto version = support::trim_white_space(*content);
    // A file holding only white space also means that no version is known.
    if (version.empty())
        return std::nullopt;
    return std::string(version);
}

support::Result<> write_version_cache(const std::filesystem::path &launcher_dir,
                                      std::string_view version) {
    const auto written = platform::write_file(launcher_dir / version_cache_file_name,
                                              support::trim_white_space(version));
    if (!written)
        return support::fail("Failed to write version cache: {}", written.error());
    return {};
}

} // namespace update
