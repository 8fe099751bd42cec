#include "update/check_log.hpp"

#include <cerrno>
#include <ctime>
#include <iterator>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

namespace update {
namespace {

// Writes one line; a failure loses the line (or its rest) and nothing else.
void write_line(int fd, const std::string &line) {
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t put = ::write(fd, line.data() + done, line.size() - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (put == 0)
            return;
        done += static_cast<std::size_t>(put);
    }
}

} // namespace

std::string format_check_timestamp(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    if (::gmtime_r(&seconds, &utc) == nullptr)
        return "0000-00-00 00:00:00 UTC";
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return std::string(text, length);
}

namespace {

// Formats the lines one after the other into one reused buffer and hands each over.
template <class Sink>
void format_lines(const std::vector<CheckedFileRow> &rows, std::uint64_t needing_update,
                  std::chrono::system_clock::time_point time, Sink &&sink) {
    std::string line;
    line.reserve(256);
    fmt::format_to(std::back_inserter(line), "=== Update check at {} ===\n",
                   format_check_timestamp(time));
    sink(line);
    for (const auto &row : rows) {
        line.clear();
        const std::string_view status = row.refused        ? refused_status_word
                                        : row.needs_update ? "NEEDS_UPDATE"
                                                           : "ok";
        const std::string_view actual =
            row.refused ? std::string_view(refused_actual_text) : row.actual;
        // "  {source}  {path}  {status}  expected={expected}  actual={actual}\n", put together by
        // hand: formatting ten thousand rows is a measurable share of a check.
        line += "  ";
        line += row.source;
        line += "  ";
        line += row.path;
        line += "  ";
        line += status;
        line += "  expected=";
        line += row.expected;
        line += "  actual=";
        line += actual;
        line += '\n';
        sink(line);
    }
    line.clear();
    fmt::format_to(std::back_inserter(line), "Total checked: {}, needing update: {}\n", rows.size(),
                   needing_update);
    sink(line);
}

} // namespace

std::vector<std::string> check_log_lines(const std::vector<CheckedFileRow> &rows,
                                         std::uint64_t needing_update,
                                         std::chrono::system_clock::time_point time) {
    std::vector<std::string> lines;
    lines.reserve(rows.size() + 2);
    format_lines(rows, needing_update, time,
                 [&](const std::string &line) { lines.push_back(line); });
    return lines;
}

void write_check_log(const std::filesystem::path &launcher_dir,
                     const std::vector<CheckedFileRow> &rows, std::uint64_t needing_update) {
    const auto path = launcher_dir / check_log_file_name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return;
    // The header's time is taken now, after the verification.
    format_lines(rows, needing_update, std::chrono::system_clock::now(),
                 [fd](const std::string &line) { write_line(fd, line); });
    ::close(fd);
}

} // namespace update
