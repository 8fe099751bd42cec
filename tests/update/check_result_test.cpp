/*
 * These tests fix the exact text the update check produces, as compact JSON and as log lines. The
 * JSON answer keeps its fields in a fixed order, escapes quotes and backslashes, and prints 64-bit
 * sizes in full. The checked-files log is built by check_log_lines as a header with a UTC
 * timestamp, one row per checked file and a footer with the counts. write_check_log is run against
 * a real temporary folder, so what lands on disk is checked as well as the text.
 */
#include "update/check_result.hpp"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"
#include "update/check_log.hpp"

namespace {

// A default-built result reads as up to date, with a count of 0 and an empty list.
TEST(CheckResult, CompactJsonInFieldOrder) {
    EXPECT_EQ(update::write_check_result({}),
              R"({"upToDate":true,"filesNeedingUpdate":0,"filesToDownload":[]})");

    update::UpdateCheckResult result;
    result.up_to_date = false;
    result.files_needing_update = 2;
    // The first size is UINT64_MAX, so no digit of a full 64-bit size may be lost. The quotes
    // inside the path must come out escaped as \".
    result.files_to_download = {{"Data/a \"b\".mpq", "game-files", 18446744073709551615ull},
                                {"Wow.exe", "updates", 0}};
    EXPECT_EQ(update::write_check_result(result),
              R"({"upToDate":false,"filesNeedingUpdate":2,"filesToDownload":[)"
              R"({"path":"Data/a \"b\".mpq","source":"game-files","size":18446744073709551615},)"
              R"({"path":"Wow.exe","source":"updates","size":0}]})");

    // write_file_to_download only appends one element to what is already there: it adds no comma
    // and no closing bracket. The single backslash in the path comes out doubled.
    std::string out = "[";
    update::write_file_to_download(out, {"x\\y", "updates", 5});
    EXPECT_EQ(out, R"([{"path":"x\\y","source":"updates","size":5})");
}

TEST(CheckLog, TimestampIsUtcInTheFixedPattern) {
    using namespace std::chrono;
    struct Case {
        sys_seconds time;
        const char *text;
    } cases[] = {
        {sys_days{year{1970} / 1 / 1}, "1970-01-01 00:00:00 UTC"},
        {sys_days{year{2024} / 2 / 29} + hours{23} + minutes{5} + seconds{9},
         "2024-02-29 23:05:09 UTC"},
        {sys_days{year{2026} / 12 / 31} + hours{7}, "2026-12-31 07:00:00 UTC"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(update::format_check_timestamp(c.time), c.text);
    }
    // Fractions of a second are cut, not rounded.
    EXPECT_EQ(update::format_check_timestamp(sys_days{year{2000} / 1 / 1} + milliseconds{999}),
              "2000-01-01 00:00:00 UTC");
}

TEST(CheckLog, LinesOfHeaderRowsAndFooter) {
    using namespace std::chrono;
    const sys_seconds time = sys_days{year{2025} / 3 / 4} + hours{5} + minutes{6} + seconds{7};
    const std::vector<update::CheckedFileRow> rows = {
        {"game-files", "Data/a.mpq", "0a0b0c0d", false, "0a0b0c0d", false},
        {"updates", "Wow.exe", "deadbeef", true, "missing", false},
        {"updates", "../x", "00000000", false, "", true},
    };
    // The second argument is the count the footer prints as "needing update". The refused row
    // prints actual=unsafe-path even though its actual field is empty, and REFUSED wins over the
    // needs-update flag.
    const auto lines = update::check_log_lines(rows, 1, time);
    const std::vector<std::string> expected = {
        "=== Update check at 2025-03-04 05:06:07 UTC ===\n",
        "  game-files  Data/a.mpq  ok  expected=0a0b0c0d  actual=0a0b0c0d\n",
        "  updates  Wow.exe  NEEDS_UPDATE  expected=deadbeef  actual=missing\n",
        "  updates  ../x  REFUSED  expected=00000000  actual=unsafe-path\n",
        "Total checked: 3, needing update: 1\n",
    };
    EXPECT_EQ(lines, expected);
}

} // namespace

namespace {

TEST(CheckLog, WritesEveryLineAndSkipsAnUnopenableLog) {
    testing_support::TempDir dir;
    // The old log holds 5000 bytes. The later check that nothing but the rows and the footer
    // follows the header proves the file is cut to the new content, not overwritten only in part.
    dir.write("update-checked-files.log", std::string(5000, 'x')); // older, longer content
    update::write_check_log(dir.path(), {{"updates", "a", "b", true, "error", false}}, 1);
    const std::string log = dir.read("update-checked-files.log");
    const auto header_end = log.find('\n');
    ASSERT_NE(header_end, std::string::npos);
    EXPECT_TRUE(log.starts_with("=== Update check at "));
    EXPECT_EQ(log.substr(header_end + 1), "  updates  a  NEEDS_UPDATE  expected=b  actual=error\n"
                                          "Total checked: 1, needing update: 1\n");

    // A directory in the log's place: nothing is written, nothing fails.
    testing_support::TempDir blocked;
    // With a folder where the log should be, opening the log fails. The call still returns without
    // throwing and leaves the folder as it was.
    std::filesystem::create_directory(blocked / "update-checked-files.log");
    update::write_check_log(blocked.path(), {}, 0);
    EXPECT_TRUE(std::filesystem::is_directory(blocked / "update-checked-files.log"));
}

} // namespace
