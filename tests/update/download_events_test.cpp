/*
 * Checks that write_download_progress and write_download_complete turn payload records into an
 * event message carrying the given event name and a compact JSON payload with camelCase keys. The
 * progress test checks string escaping, an unset optional written as null, whole doubles printed
 * without a fraction, the full 64-bit range and NaN. The complete test is table-driven and checks
 * that an absent error leaves out the key entirely.
 */
#include "update/download_events.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

TEST(DownloadEvents, ProgressRecord) {
    update::DownloadProgressPayload record;
    record.current_file_index = 1;
    record.total_files = 3;
    // The path holds backslashes and a double quote, and each must come out escaped in the JSON
    // string.
    record.current_file_path = "Data\\enUS\\\"patch\".MPQ";
    record.current_file_bytes = 10;
    record.overall_percent = 100.0;
    // This is the largest 64-bit unsigned value, so it must be written exactly as an integer and
    // not passed through a double.
    record.total_bytes_to_download = 18446744073709551615u;
    record.total_bytes_downloaded = 10;
    record.speed_bytes_per_sec = 0.0;

    // current_file_total is still unset here, so the expected payload shows it as null.
    auto message = update::write_download_progress(update::download_progress_event, record);
    EXPECT_EQ(message.name, "download-progress");
    EXPECT_EQ(
        message.payload_json,
        R"({"currentFileIndex":1,"totalFiles":3,"currentFilePath":"Data\\enUS\\\"patch\".MPQ",)"
        R"("currentFileBytes":10,"currentFileTotal":null,"overallPercent":100,)"
        R"("totalBytesToDownload":18446744073709551615,"totalBytesDownloaded":10,)"
        R"("speedBytesPerSec":0})");

    record.current_file_total = 42;
    // The expected text keeps every digit of this double, so the writer must not round it to fewer
    // significant digits.
    record.overall_percent = 33.333333333333336;
    // JSON has no NaN, and the expected payload writes it as null.
    record.speed_bytes_per_sec = std::numeric_limits<double>::quiet_NaN();
    message = update::write_download_progress(update::download_progress_event, record);
    EXPECT_NE(
        message.payload_json.find(R"("currentFileTotal":42,"overallPercent":33.333333333333336,)"),
        std::string::npos);
    EXPECT_NE(message.payload_json.find(R"("speedBytesPerSec":null})"), std::string::npos);
}

TEST(DownloadEvents, CompleteRecord) {
    struct Case {
        update::DownloadCompletePayload record;
        const char *json;
    };
    // When error is nullopt the key is left out instead of being written as null, unlike
    // currentFileTotal.
    const Case cases[] = {
        {{true, std::nullopt}, R"({"success":true})"},
        {{false, std::string("cancelled")}, R"({"success":false,"error":"cancelled"})"},
        {{false, std::string("HTTP 404 Not Found for a\\b")},
         R"({"success":false,"error":"HTTP 404 Not Found for a\\b"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const auto message =
            update::write_download_complete(update::download_complete_event, c.record);
        EXPECT_EQ(message.name, "download-complete");
        EXPECT_EQ(message.payload_json, c.json);
    }
}

} // namespace
