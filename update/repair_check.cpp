/*
 * Answers the `repair_check` command: it reads the arguments, deletes the cached version so the
 * next update check verifies every file, fetches the file list with a 30-second HTTP client, and
 * schedules downloads from its game files, then its updates. A full repair schedules every entry
 * whose listed path is not refused. Any other mode schedules only the entries whose local copy
 * fails verification. The answer's count and up-to-date flag come from the scheduled list alone.
 */
#include "update/repair_check.hpp"

#include <chrono>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/file.hpp"
#include "platform/http_client.hpp"
#include "support/command_args.hpp"
#include "update/download_args.hpp"
#include "update/file_list.hpp"
#include "update/listed_path.hpp"
#include "update/verify_file.hpp"
#include "update/version_cache.hpp"

namespace update {
namespace {

constexpr std::string_view command_name = "repair_check";

// Appends entries in list order and tags each download with `source`. A refused path is skipped
// before it is joined to the directory, so nothing outside that directory is read.
void schedule_from(const std::vector<distribution::FileEntry> &entries, const char *source,
                   const std::filesystem::path &dir, bool full, UpdateCheckResult &result) {
    for (const auto &entry : entries) {
        auto listed = normalize_listed_path(entry.path);
        if (is_listed_path_refused(listed))
            continue;
        // In a full repair the short circuit skips verify_file, so no local file is hashed.
        if (!full && !verify_file(dir / listed, entry).needs_update)
            continue;
        result.files_to_download.push_back(FileToDownload{std::move(listed), source, entry.size});
    }
}

} // namespace

UpdateCheckResult schedule_repair(const distribution::ListDistributionResult &list,
                                  const std::filesystem::path &launcher_dir, bool full) {
    UpdateCheckResult result;
    schedule_from(list.game_files, "game-files", launcher_dir, full, result);
    schedule_from(list.updates, "updates", launcher_dir, full, result);
    result.files_needing_update = result.files_to_download.size();
    result.up_to_date = result.files_to_download.empty();
    return result;
}

support::Result<std::string> repair_check(const nlohmann::json &args_value,
                                          support::CommandContext &context) {
    const auto args = read_repair_check_args(args_value);
    if (!args) {
        return support::fail_text(
            support::invalid_argument_text(command_name, "args", args.error()));
    }
    // launcher_dir is a callable that may be empty, so it is checked before being called.
    if (!context.launcher_dir)
        return support::fail("launcher directory unavailable");
    const auto dir = context.launcher_dir();
    if (!dir)
        return support::fail_text(std::move(dir.error()));

    // Without a cached version the next update check verifies every file. A failure is ignored.
    (void)platform::remove_file(*dir / version_cache_file_name);

    auto client = platform::HttpClient::create(std::chrono::seconds(30));
    if (!client)
        return support::fail("Failed to create HTTP client: {}", client.error());
    const auto list = fetch_file_list(*client, context.settings);
    if (!list)
        return support::fail_text(std::move(list.error()));

    return write_check_result(schedule_repair(*list, *dir, args->mode == "full"));
}

} // namespace update
