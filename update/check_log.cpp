#include "update/check_log.hpp"

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

namespace update {
namespace {

// Writes one line; a failure loses the line (or its rest) and nothing else.
void write_line(int fd, const std::string& line) {
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t put = ::write(fd, line.data() + done, line.size() - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (put == 0) return;
        done += static_cast<std::size_t>(put);
    }
}

} // namespace

std::string format_check_timestamp(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    if (::gmtime_r(&seconds, &utc) == nullptr) return "0000-00-00 00:00:00 UTC";
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return std::string(text, length);
}

std::vector<std::string> check_log_lines(const std::vector<CheckedFileRow>& rows,
                                         std::uint64_t needing_update,
                                         std::chrono::system_clock::time_point time) {
    std::vector<std::string> lines;
    lines.reserve(rows.size() + 2);
    lines.push_back(fmt::format("=== Update check at {} ===\n", format_check_timestamp(time)));
    for (const auto& row : rows) {
        const char* status = row.refused ? refused_status_word : row.needs_update ? "NEEDS_UPDATE" : "ok";
        const std::string& actual = row.refused ? std::string(refused_actual_text) : row.actual;
        lines.push_back(fmt::format("  {}  {}  {}  expected={}  actual={}\n", row.source, row.path,
                                    status, row.expected, actual));
    }
    lines.push_back(fmt::format("Total checked: {}, needing update: {}\n", rows.size(), needing_update));
    return lines;
}

void write_check_log(const std::filesystem::path& launcher_dir, const std::vector<CheckedFileRow>& rows,
                     std::uint64_t needing_update) {
    const auto path = launcher_dir / check_log_file_name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) return;
    // The header's time is taken now, after the verification.
    for (const auto& line : check_log_lines(rows, needing_update, std::chrono::system_clock::now())) {
        write_line(fd, line);
    }
    ::close(fd);
}

} // namespace update
