#include "update/check_log.hpp"

#include <iterator>
#include <string_view>

#include <fmt/format.h>

#include "platform/file.hpp"

namespace update {

std::string format_check_timestamp(std::chrono::system_clock::time_point time) {
    // The calendar of <chrono>: the system clock counts UTC, and no platform call is needed.
    using namespace std::chrono;
    const auto whole = floor<seconds>(time);
    const auto day = floor<days>(whole);
    const year_month_day date{day};
    const hh_mm_ss clock{whole - day};
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} UTC", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                       clock.hours().count(), clock.minutes().count(), clock.seconds().count());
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
    auto log = platform::LineFile::create(path);
    if (!log)
        return;
    // The header's time is taken now, after the verification. A failed write loses its line (or
    // the line's rest) and nothing else.
    format_lines(rows, needing_update, std::chrono::system_clock::now(),
                 [&log](const std::string &line) { log->write_line(line); });
    log->close();
}

} // namespace update
