#include "update/update_check.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "distribution/version_document.hpp"
#include "platform/http_client.hpp"
#include "platform/process_memory.hpp"
#include "update/file_list.hpp"
#include "update/listed_path.hpp"
#include "update/verify_file.hpp"
#include "update/version_cache.hpp"

namespace update {
namespace {

constexpr std::chrono::seconds check_timeout{30};

// The rows are views: listed paths are put in their listed form where they stand in the list's
// plaintext, and an expected text is a view of the listed hash unless forming it changed it.
void check_entries(platform::Folder &root, std::vector<distribution::ListedFile> &entries,
                   std::string_view source, CheckedFiles &checked) {
    std::string relative; // the system wants the path with a terminating NUL
    for (auto &entry : entries) {
        CheckedFileRow row;
        row.source = source;
        row.path = normalize_listed_path_in_place(entry.path);
        if (std::string expected = expected_hash_text(entry.hash); expected == entry.hash)
            row.expected = entry.hash;
        else
            row.expected = checked.texts.emplace_back(std::move(expected));
        if (is_listed_path_refused(row.path)) {
            // Never joined to the launcher directory: no local file is looked at.
            row.refused = true;
            checked.rows.push_back(std::move(row));
            continue;
        }
        relative.assign(row.path);
        auto verification = verify_file_in(root, relative, row.expected);
        row.needs_update = verification.needs_update;
        row.actual = std::move(verification.actual);
        if (row.needs_update) {
            checked.result.files_to_download.push_back(
                {std::string(row.path), std::string(source), entry.size});
        }
        checked.rows.push_back(std::move(row));
    }
}

} // namespace

CheckedFiles check_listed_files(const std::filesystem::path &launcher_dir,
                                distribution::ListedFiles &list) {
    CheckedFiles checked;
    checked.rows.reserve(list.game_files.size() + list.updates.size());
    platform::map_for_writing(checked.rows.data(),
                              checked.rows.capacity() * sizeof(CheckedFileRow));
    // Listed paths are looked up relative to the launcher directory held open.
    platform::Folder root(launcher_dir);
    check_entries(root, list.game_files, "game-files", checked);
    check_entries(root, list.updates, "updates", checked);
    checked.result.files_needing_update = checked.result.files_to_download.size();
    checked.result.up_to_date = checked.result.files_to_download.empty();
    return checked;
}

support::Result<std::string> check_for_updates(const nlohmann::json & /*args*/,
                                               support::CommandContext &context) {
    if (!context.launcher_dir)
        return support::fail("Launcher directory not available");
    auto dir = context.launcher_dir();
    if (!dir)
        return support::fail_text(std::move(dir.error()));

    auto client = platform::HttpClient::create(check_timeout);
    if (!client)
        return support::fail("Failed to create HTTP client: {}", client.error());

    const std::optional<std::string> cached = read_version_cache(*dir);
    std::optional<std::string> remote;
    // A version document that cannot be fetched only costs the shortcut and the cache write.
    if (auto fetched = distribution::fetch_version(*client, context.settings)) {
        remote = std::move(*fetched);
    }

    if (cached && remote && *cached == *remote)
        return write_check_result({});

    if (context.events != nullptr) {
        // Reporting only: a failed delivery changes nothing.
        (void)context.events->emit("update-check-phase", "\"verifying\"");
    }

    // The plaintext is kept until the answer: the list and the rows are views into it.
    auto document = fetch_file_list_document(*client, context.settings);
    if (!document)
        return support::fail_text(std::move(document.error()));
    auto list = read_file_list(*document);
    if (!list)
        return support::fail_text(std::move(list.error()));

    const CheckedFiles checked = check_listed_files(*dir, *list);
    const std::uint64_t count = checked.result.files_needing_update;

    if (count == 0 && remote) {
        (void)write_version_cache(*dir,
                                  *remote); // a failed write only costs a full check next time
    }
    write_check_log(*dir, checked.rows, count);
    return write_check_result(checked.result);
}

} // namespace update
