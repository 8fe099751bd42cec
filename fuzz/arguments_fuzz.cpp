/*
 * Fuzzes the readers of repair-check and download arguments with arbitrary JSON values. Every
 * refusal must start with one of four known message openings. Accepted download arguments are
 * written as a check result, which is read back as download arguments and compared file by file. A
 * progress event built from the first file is then written and parsed, and its path must come back
 * unchanged.
 */
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_common.hpp"
#include "update/check_result.hpp"
#include "update/download_args.hpp"
#include "update/download_events.hpp"

namespace {

// Aborts through fuzzing::fault unless the message begins with one of these four openings.
void check_message(const std::string &message) {
    for (const std::string_view start :
         {"invalid type: ", "invalid value: ", "invalid length ", "missing field `"})
        if (message.starts_with(start))
            return;
    fuzzing::fault("unknown refusal", message);
}

// Parsing without exceptions (third argument false) turns bad text into a discarded value, which
// becomes a fault here.
nlohmann::json parse_written(const std::string &text) {
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded())
        fuzzing::fault("written text is not JSON", text);
    return parsed;
}

} // namespace

// The input is the "args" of a call as JSON text; what the readers accept is written back by the
// check's answer and the events and must read back the same.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // Input that is not JSON is not a test case and is skipped.
    const auto value = nlohmann::json::parse(data, data + size, nullptr, false);
    if (value.is_discarded())
        return 0;

    // Only the refusal text is checked; an accepted repair result is not used further.
    const auto repair = update::read_repair_check_args(value);
    if (!repair)
        check_message(repair.error());

    const auto args = update::read_download_updates_args(value);
    if (!args) {
        check_message(args.error());
        return 0;
    }
    const auto &files = args->files_to_download;
    // The answer is built as {empty, count, files}. Read back as download arguments, it must give
    // the same number of files with equal path, source and size, and no speed limit.
    const std::string answer = update::write_check_result({files.empty(), files.size(), files});
    const auto again = update::read_download_updates_args(parse_written(answer));
    if (!again)
        fuzzing::fault("written answer refused", again.error());
    if (again->files_to_download.size() != files.size() || again->speed_limit_mbps)
        fuzzing::fault("answer changed on the way back", answer);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto &a = files[i];
        const auto &b = again->files_to_download[i];
        if (a.path != b.path || a.source != b.source || a.size != b.size)
            fuzzing::fault("file changed on the way back", answer);
    }

    update::DownloadProgressPayload progress;
    progress.total_files = files.size();
    if (!files.empty()) {
        progress.current_file_path = files.front().path;
        progress.current_file_total = files.front().size;
    }
    // The speed limit, or 0 when absent, fills overall_percent; after parsing, only
    // currentFilePath is compared.
    progress.overall_percent = args->speed_limit_mbps.value_or(0);
    const auto event = update::write_download_progress(update::download_progress_event, progress);
    const auto payload = parse_written(event.payload_json);
    if (payload["currentFilePath"] != progress.current_file_path)
        fuzzing::fault("progress path changed on the way back", event.payload_json);
    return 0;
}
