#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "support/command_context.hpp"
#include "support/result.hpp"
#include "update/download_args.hpp"

namespace update {

// What a run waits on; tests replace the clock and the sleeper to check pacing without waiting.
struct DownloadOptions {
    std::chrono::milliseconds request_timeout = std::chrono::hours(1);
    std::chrono::milliseconds version_timeout = std::chrono::seconds(10);
    std::function<std::chrono::steady_clock::time_point()> now; // empty: the steady clock
    std::function<void(std::chrono::nanoseconds)> sleep;        // empty: the calling thread sleeps
};

// The longest single throttle wait. Only a tiny positive limit asks for more, and by then the
// request's own time limit has long passed.
inline constexpr std::chrono::seconds max_throttle_wait{3600};

// How long to wait so that the run's average stays at the rate: downloaded bytes against the
// seconds since the run began. Zero when the run is behind or on time.
std::chrono::nanoseconds throttle_wait(std::uint64_t downloaded, double rate_bytes_per_sec,
                                       double elapsed_seconds);

// The file's URL as the HTTP client is given it: the base without its trailing "/", the source
// folder and the server path (the client percent-encodes what a URL path cannot hold).
std::string download_url(std::string_view base_url, std::string_view source, std::string_view path);

// One run over the list: every file fetched in order into the launcher directory, reported by
// events, throttled and cancellable. Success or one error text.
support::Result<> download_files(const DownloadUpdatesArgs &args, support::CommandContext &context,
                                 const DownloadOptions &options = {});

// Command `download_updates`: its "args" member, a DownloadUpdatesArgs, in; null out.
support::Result<std::string> download_updates(const nlohmann::json &args,
                                              support::CommandContext &context);

} // namespace update
