/*
 * Runs the launch_game command under a process-wide mutex. It checks that Wow.exe can be found in
 * the launcher directory, points the client's realm files at the configured realm host, and starts
 * the game detached. It answers the JSON text null, or a failure text when the directory, the
 * executable or the start fails.
 */
#include "launch/launch_game.hpp"

#include <filesystem>
#include <mutex>
#include <system_error>

#include <nlohmann/json.hpp>

#include "launch/realm_line.hpp"
#include "platform/process.hpp"

namespace launch {
namespace {

namespace fs = std::filesystem;

// True when the path's status can be read without an error code; the status itself is discarded.
bool attributes_readable(const fs::path &path) {
    std::error_code error;
    static_cast<void>(fs::status(path, error));
    return !error;
}

// Two PLAYs at once would interleave their rewrites of the same client files.
std::mutex launch_mutex;

} // namespace

support::Result<std::string> launch_game(const nlohmann::json &, support::CommandContext &context) {
    const support::Result<fs::path> launcher_dir = context.launcher_dir();
    if (!launcher_dir) {
        return support::fail_text(launcher_dir.error());
    }
    const fs::path &dir = *launcher_dir;
    const fs::path game = dir / "Wow.exe";

    // The lock is held through the file rewrites and the start, so a second call waits until the
    // first has started the game or failed.
    const std::lock_guard<std::mutex> one_launch_at_a_time(launch_mutex);
    if (!attributes_readable(game)) {
        return support::fail("Wow.exe not found in the launcher directory.");
    }

    const std::string &host = context.settings.realm_host;
    const fs::path en_us = dir / "Data" / "enUS" / "realmlist.wtf";
    const fs::path en_gb = dir / "Data" / "enGB" / "realmlist.wtf";
    // What happens to the client files never stops the start.
    write_realm_line(dir / "WTF" / "Config.wtf", RealmLineStyle::ConfigStyle, host);
    // Each locale realmlist is rewritten only when it is already there, while Config.wtf above is
    // written in every case.
    if (attributes_readable(en_us)) {
        write_realm_line(en_us, RealmLineStyle::RealmlistStyle, host);
    }
    if (attributes_readable(en_gb)) {
        write_realm_line(en_gb, RealmLineStyle::RealmlistStyle, host);
    }
    // When neither locale file is readable, a new enUS realmlist.wtf is written with its folders.
    if (!attributes_readable(en_us) && !attributes_readable(en_gb)) {
        write_realm_line(en_us, RealmLineStyle::RealmlistStyle, host);
    }

    const support::Result<> started = platform::start_detached_process(game, dir);
    if (!started) {
        return support::fail("Failed to launch Wow.exe: {}", started.error());
    }
    // Success is answered as the JSON literal null in text form.
    return std::string("null");
}

} // namespace launch
