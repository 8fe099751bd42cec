#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace update {

inline constexpr const char *check_log_file_name = "update-checked-files.log";

// Status and actual columns of a row whose listed path was refused: it was never looked at.
inline constexpr const char *refused_status_word = "REFUSED";
inline constexpr const char *refused_actual_text = "unsafe-path";

// One handled entry of a check, kept until the log is written. Its texts are views into what the
// check holds until then (the file list's plaintext, among others).
struct CheckedFileRow {
    std::string_view source;
    std::string_view path;
    std::string_view expected;
    bool needs_update = false;
    std::string actual;
    bool refused = false; // status and actual become the refusal notice
};

// "%Y-%m-%d %H:%M:%S UTC" of the time in UTC.
std::string format_check_timestamp(std::chrono::system_clock::time_point time);

// The log's rows as text, one line each, in order: header, rows, footer.
std::vector<std::string> check_log_lines(const std::vector<CheckedFileRow> &rows,
                                         std::uint64_t needing_update,
                                         std::chrono::system_clock::time_point time);

// Writes the log into the launcher directory, one write per line. It only reports, so every
// failure is swallowed: a log that cannot be opened is skipped, a failed line does not stop the
// next.
void write_check_log(const std::filesystem::path &launcher_dir,
                     const std::vector<CheckedFileRow> &rows, std::uint64_t needing_update);

} // namespace update
