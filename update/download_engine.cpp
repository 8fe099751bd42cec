#include "update/download_engine.hpp"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "distribution/version_document.hpp"
#include "platform/file.hpp"
#include "platform/http_client.hpp"
#include "platform/http_status.hpp"
#include "platform/path_text.hpp"
#include "support/command_args.hpp"
#include "support/text.hpp"
#include "update/download_events.hpp"
#include "update/listed_path.hpp"
#include "update/version_cache.hpp"

namespace update {
namespace {

using Clock = std::chrono::steady_clock;
using support::fail;
using support::Result;

constexpr std::string_view command_name = "download_updates";

std::string name_key(const std::filesystem::path &path) {
    // Compared without letter case: on a case-insensitive disk two spellings are one file.
    return support::to_lower(platform::path_display_text(path.lexically_normal().make_preferred()));
}

// Whether a listed path can name the file a staged one is: only when its last component could be
// a staged file's name. Any other path has no key that a staged file's key could equal.
bool may_take_staged_name(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    return platform::may_be_staged_name(slash == std::string_view::npos ? path
                                                                        : path.substr(slash + 1));
}

double seconds_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// A thread of its own that runs the jobs handed to it one after another, in order: a file's sync
// waits on the disk, and the next file is fetched and written meanwhile. Started with the first
// job; when no thread can be made, a job runs at once on the caller's.
class BackgroundLane {
public:
    BackgroundLane() = default;
    BackgroundLane(const BackgroundLane &) = delete;
    BackgroundLane &operator=(const BackgroundLane &) = delete;
    ~BackgroundLane() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    // The job's number: the count of jobs handed before it.
    std::uint64_t hand(std::function<void()> job) {
        if (!thread_.joinable() && !inline_) {
            try {
                thread_ = std::thread([this] { serve(); });
            } catch (...) {
                inline_ = true;
            }
        }
        if (inline_) {
            job();
            std::lock_guard lock(mutex_);
            ++finished_;
            return handed_++;
        }
        std::uint64_t number = 0;
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
            number = handed_++;
        }
        changed_.notify_all();
        return number;
    }

    bool finished(std::uint64_t number) {
        std::lock_guard lock(mutex_);
        return number < finished_;
    }

    // What the job wrote is the caller's to read once this returns.
    void wait(std::uint64_t number) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this, number] { return number < finished_; });
    }

private:
    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
            if (jobs_.empty())
                return; // stopping, with every job handed done
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
            ++finished_;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    std::uint64_t handed_ = 0;
    std::uint64_t finished_ = 0;
    bool stopping_ = false;
    bool inline_ = false;
    std::thread thread_;
};

// One run: the state every file of the list shares.
class DownloadJob {
    // A file start that waits for the end of the file before.
    struct Start {
        std::uint64_t index;
        std::optional<std::uint64_t> declared;
        std::uint64_t downloaded;
        Clock::time_point at;
    };

    // A file received whole, on the lane for its sync and replacement until settled.
    struct Pending {
        platform::StagedFile staged;
        std::uint64_t index;
        std::filesystem::path local;
        std::uint64_t bytes;
        std::optional<std::uint64_t> declared;
        std::uint64_t downloaded;           // the run's bytes when it ended, for its end event
        std::optional<Start> start;         // its own start, when that waited too
        std::uint64_t job = 0;              // its number on the lane
        std::optional<std::string> failure; // written by the lane
    };

    // Files received whole that the lane may hold at once: one synced, one waiting. More would
    // only let the network run further ahead of a disk that sets the pace.
    static constexpr std::size_t max_in_flight = 2;

public:
    DownloadJob(const DownloadUpdatesArgs &args, support::CommandContext &context,
                const DownloadOptions &options, std::filesystem::path dir)
        : files_(args.files_to_download), context_(context), options_(options),
          dir_(std::move(dir)) {
        const auto limit = args.speed_limit_mbps;
        limit_on_ = limit && *limit > 0.0; // NaN compares false, so it leaves the limit off
        if (limit_on_)
            rate_ = *limit * 1048576.0;
    }

    Result<> run() {
        total_files_ = files_.size();
        for (const auto &file : files_)
            total_bytes_ += file.size; // wraps, as unsigned sums do
        for (const auto &file : files_)
            if (may_take_staged_name(file.path))
                listed_names_.insert(name_key(local_path(dir_, file.path)));
        start_ = now();

        auto client = platform::HttpClient::create(options_.request_timeout);
        if (!client)
            return fail("Failed to create HTTP client: {}", client.error());

        for (std::uint64_t i = 0; i < total_files_; ++i) {
            if (auto done = download_one(*client, i); !done)
                return done;
        }
        if (auto done = settle(); !done)
            return done;
        finish();
        return {};
    }

private:
    Clock::time_point now() const { return options_.now ? options_.now() : Clock::now(); }

    void wait(std::chrono::nanoseconds duration) const {
        if (options_.sleep) {
            options_.sleep(duration);
        } else {
            std::this_thread::sleep_for(duration);
        }
    }

    bool cancel_requested() const {
        const auto &flag = context_.cancel_flag.flag;
        return flag && flag->load();
    }

    void emit(EventMessage message) const {
        // A failed delivery never changes the run.
        if (context_.events)
            (void)context_.events->emit(message.name, std::move(message.payload_json));
    }

    Result<> cancelled() const {
        emit(write_download_complete(download_complete_event, {false, std::string("cancelled")}));
        return fail("Download cancelled");
    }

    double file_fraction(std::uint64_t files_done) const {
        return static_cast<double>(files_done) / static_cast<double>(total_files_) * 100.0;
    }

    double byte_fraction_or(std::uint64_t files_done, std::uint64_t downloaded) const {
        if (total_bytes_ == 0)
            return file_fraction(files_done);
        return static_cast<double>(downloaded) / static_cast<double>(total_bytes_) * 100.0;
    }

    void emit_progress(std::uint64_t index, const std::string &path, std::uint64_t file_bytes,
                       std::optional<std::uint64_t> file_total, std::uint64_t downloaded,
                       double percent, Clock::time_point at) const {
        const double s = seconds_between(start_, at);
        DownloadProgressPayload payload;
        payload.current_file_index = index;
        payload.total_files = total_files_;
        payload.current_file_path = path;
        payload.current_file_bytes = file_bytes;
        payload.current_file_total = file_total;
        payload.overall_percent = percent;
        payload.total_bytes_to_download = total_bytes_;
        payload.total_bytes_downloaded = downloaded;
        payload.speed_bytes_per_sec = s > 0.0 ? static_cast<double>(downloaded) / s : 0.0;
        emit(write_download_progress(download_progress_event, payload));
    }

    void throttle() const {
        const auto duration = throttle_wait(downloaded_, rate_, seconds_between(start_, now()));
        if (duration.count() > 0)
            wait(duration);
    }

    // Reports what the files on the lane have reached, in the order of a run that did one file
    // after another: each one's start, when that had to wait, and its end once it is synced and
    // in place; then the start of the file in hand. Up to may_stay files are left on the lane
    // while their sync goes on. A sync or a replacement that failed ends the run as it did when
    // it came first: no later file has begun, and what the lane held for them is dropped.
    Result<> settle(std::size_t may_stay = 0) {
        while (!in_flight_.empty() && !pending_failure_) {
            Pending &file = in_flight_.front();
            if (file.start) {
                emit_start(*file.start);
                file.start.reset();
            }
            if (!lane_.finished(file.job)) {
                if (in_flight_.size() <= may_stay)
                    break;
                lane_.wait(file.job);
            }
            if (file.failure) {
                pending_failure_ = std::move(file.failure);
                lane_.wait(in_flight_.back().job);
                in_flight_.clear();
                deferred_start_.reset();
                break;
            }
            emit_progress(file.index + 1, files_[file.index].path, file.bytes,
                          file.declared ? file.declared : file.bytes, file.downloaded,
                          byte_fraction_or(file.index + 1, file.downloaded), now());
            in_flight_.pop_front();
        }
        if (pending_failure_)
            return support::fail_text(*pending_failure_);
        if (in_flight_.empty() && deferred_start_) {
            const Start start = *deferred_start_;
            deferred_start_.reset();
            emit_start(start);
        }
        return {};
    }

    // The file received whole goes to the lane for its sync and its replacement. Once a file
    // before it has failed there, the lane leaves it alone: the run ends at that failure.
    void hand_over(platform::StagedFile staged, std::uint64_t index, std::filesystem::path local,
                   std::uint64_t bytes, std::optional<std::uint64_t> declared) {
        Pending &file = in_flight_.emplace_back(
            Pending{std::move(staged), index, std::move(local), bytes, declared, downloaded_,
                    std::move(deferred_start_), 0, std::nullopt});
        deferred_start_.reset();
        file.job = lane_.hand([this, file = &file] {
            if (lane_failed_)
                return;
            const auto shown = [file] { return platform::path_display_text(file->local); };
            if (auto synced = file->staged.sync(); !synced) {
                file->failure = fmt::format("Failed to sync {}: {}", shown(), synced.error());
            } else if (auto replaced = file->staged.replace_target(); !replaced) {
                file->failure =
                    fmt::format("Failed to create file {}: {}", shown(), replaced.error());
            }
            lane_failed_ = file->failure.has_value();
        });
    }

    void emit_start(const Start &start) const {
        emit_progress(start.index, files_[start.index].path, 0, start.declared, start.downloaded,
                      file_fraction(start.index), start.at);
    }

    Result<> download_one(platform::HttpClient &client, std::uint64_t i) {
        const FileToDownload &entry = files_[i];
        // The rule on the path as sent: a separator at its start is a root. A path that names a
        // folder is no concern here; its request or its file creation fails.
        const bool cancelled_now = cancel_requested();
        if (cancelled_now || is_listed_path_refused(entry.path)) {
            if (auto done = settle(); !done)
                return done;
            if (cancelled_now)
                return cancelled();
            return fail("Refused unsafe file path: {}", entry.path);
        }

        const std::string url = download_url(context_.settings.distribution_base_url, entry.source,
                                             server_path(entry.path));
        auto local = local_path(dir_, entry.path);
        // The local path as messages show it, written only when one is.
        const auto shown = [&local] { return platform::path_display_text(local); };

        // The folder of the file before was made or found a moment ago: looking at it again
        // would cost a status call per file. Should it be gone by now, the file's creation fails
        // and the folder is made again then.
        // Known by the text of the path before its name: no path object for it per file.
        const auto folder_text = platform::folder_text(local);
        const bool folder_known = !made_folder_.empty() && folder_text == made_folder_;
        if (!folder_known) {
            // The file before may be what stands in the folder's way.
            if (auto done = settle(); !done)
                return done;
            if (auto made = make_folder(local.parent_path()); !made)
                return made;
            made_folder_ = folder_text;
        }

        // What ended the exchange early, when we ended it.
        std::optional<std::string> failure;
        bool cancel = false;
        std::optional<long> bad_status;
        std::optional<platform::StagedFile> staged;
        std::optional<std::uint64_t> declared;
        std::uint64_t file_bytes = 0;
        Clock::time_point progress_instant{};

        const auto on_head = [&](const platform::HttpHead &head) {
            const bool good = head.status >= 200 && head.status <= 299;
            // A bad status is told after the files before are settled; a good one need not wait.
            if (auto done = settle(good ? max_in_flight : 0); !done) {
                failure = std::move(done.error());
                return false;
            }
            if (!good) {
                bad_status = head.status;
                return false;
            }
            declared = head.content_length;
            const Start start{i, declared, downloaded_, now()};
            if (in_flight_.empty()) {
                emit_start(start);
            } else {
                deferred_start_ = start;
            }
            // The listed size is what the file must hold: a server that announces another body
            // (an error page, another file) is not written at all.
            if (declared && *declared != entry.size) {
                failure =
                    fmt::format("Stream error: {} is announced with {} bytes, but {} are listed",
                                entry.path, *declared, entry.size);
                return false;
            }
            auto created = staging_.stage(local);
            if (!created && folder_known) {
                if (auto made = make_folder(local.parent_path()); !made) {
                    failure = std::move(made.error());
                    return false;
                }
                created = staging_.stage(local);
            }
            if (!created) {
                failure = fmt::format("Failed to create file {}: {}", shown(), created.error());
                return false;
            }
            staged.emplace(std::move(*created));
            progress_instant = now();
            return true;
        };

        const auto on_chunk = [&](std::span<const char> chunk) {
            if (cancel_requested()) {
                cancel = true;
                return false;
            }
            if (!staged) {
                // Body bytes without a response head to judge them by.
                failure = fmt::format("Failed to request {}: {}", url, "no response head");
                return false;
            }
            if (chunk.size() > entry.size - file_bytes) {
                failure =
                    fmt::format("Stream error: {} runs past its listed {} bytes ({} received)",
                                entry.path, entry.size, file_bytes + chunk.size());
                return false;
            }
            if (auto written = staged->write(chunk); !written) {
                failure = fmt::format("Failed to write {}: {}", shown(), written.error());
                return false;
            }
            file_bytes += chunk.size();
            downloaded_ += chunk.size();
            if (limit_on_)
                throttle();
            const auto at = now();
            if (std::chrono::duration_cast<std::chrono::seconds>(at - progress_instant).count() >=
                1) {
                progress_instant = at;
                if (auto done = settle(); !done) {
                    failure = std::move(done.error());
                    return false;
                }
                emit_progress(i, entry.path, file_bytes, declared, downloaded_,
                              byte_fraction_or(i, downloaded_), at);
            }
            return true;
        };

        // While the server keeps silent (before the head or between chunks) a cancellation is
        // heard as well.
        const auto outcome =
            client.stream(url, on_head, on_chunk, [this] { return cancel_requested(); });
        // A file received whole may join the files still on the lane; any other end is told
        // after them.
        const bool whole = outcome && *outcome == platform::StreamEnd::complete && !cancel &&
                           !failure && !bad_status && staged && file_bytes == entry.size;
        if (auto done = settle(whole ? max_in_flight - 1 : 0); !done)
            return done;
        if (cancel || (outcome && *outcome == platform::StreamEnd::stopped_while_waiting))
            return cancelled();
        if (failure)
            return support::fail_text(std::move(*failure));
        if (bad_status) {
            const auto status = platform::status_text(*bad_status);
            emit(write_download_complete(
                download_complete_event,
                {false, fmt::format("HTTP {} for {}", status, entry.path)}));
            return fail("Download failed: {} for {}", status, entry.path);
        }
        if (!outcome) {
            const auto &error = outcome.error();
            if (error.stage == platform::HttpStage::request || !staged) {
                return fail("Failed to request {}: {}", url, error.message);
            }
            // A body error is a checkpoint like a chunk: a cancellation decides first.
            if (cancel_requested())
                return cancelled();
            return fail("Stream error: {}", error.message);
        }
        if (!staged)
            return fail("Failed to request {}: {}", url, "no response");
        if (file_bytes != entry.size) {
            return fail("Stream error: {} ended after {} of its listed {} bytes", entry.path,
                        file_bytes, entry.size);
        }

        hand_over(std::move(*staged), i, std::move(local), file_bytes, declared);
        return {};
    }

    static Result<> make_folder(const std::filesystem::path &folder) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec)
            return fail("Failed to create directory: {}", ec.message());
        return {};
    }

    void finish() const {
        // The cache only spares the next check some work; none of this changes the answer.
        if (auto client = platform::HttpClient::create(options_.version_timeout)) {
            if (auto version = distribution::fetch_version(*client, context_.settings)) {
                (void)write_version_cache(dir_, *version);
            }
        }
        emit(write_download_complete(download_complete_event, {true, std::nullopt}));
    }

    const std::vector<FileToDownload> &files_;
    std::deque<Pending> in_flight_;       // oldest first; a deque keeps the lane's references valid
    std::optional<Start> deferred_start_; // of the file in hand
    bool lane_failed_ = false;            // the lane's own: jobs after a failure do nothing
    std::optional<std::string> pending_failure_;
    support::CommandContext &context_;
    const DownloadOptions &options_;
    std::filesystem::path dir_;
    std::filesystem::path::string_type made_folder_; // the last folder made or found
    std::unordered_set<std::string> listed_names_;   // those that may take a staged file's name
    // A staged file never takes the name of a file of the list. Most lists hold no name of that
    // shape, and then no file pays for the comparison.
    platform::StagingArea staging_{[this](const std::filesystem::path &candidate) {
        return !listed_names_.empty() && listed_names_.contains(name_key(candidate));
    }};
    bool limit_on_ = false;
    double rate_ = 0.0;
    std::uint64_t total_files_ = 0;
    std::uint64_t total_bytes_ = 0;
    std::uint64_t downloaded_ = 0;
    Clock::time_point start_{};
    BackgroundLane lane_; // last: it ends before what its job refers to
};

} // namespace

std::chrono::nanoseconds throttle_wait(std::uint64_t downloaded, double rate_bytes_per_sec,
                                       double elapsed_seconds) {
    const double expected = static_cast<double>(downloaded) / rate_bytes_per_sec;
    const double behind = expected - elapsed_seconds;
    if (!(behind > 0.0))
        return std::chrono::nanoseconds::zero();
    const double cap = std::chrono::duration<double>(max_throttle_wait).count();
    if (!(behind < cap))
        return max_throttle_wait;
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(behind * 1e9)));
}

std::string download_url(std::string_view base_url, std::string_view source,
                         std::string_view path) {
    while (!base_url.empty() && base_url.back() == '/')
        base_url.remove_suffix(1);
    std::string url(base_url);
    url += '/';
    url += source;
    url += '/';
    url += path;
    return url;
}

Result<> download_files(const DownloadUpdatesArgs &args, support::CommandContext &context,
                        const DownloadOptions &options) {
    if (context.cancel_flag.flag)
        context.cancel_flag.flag->exchange(false);
    if (!context.launcher_dir)
        return fail("launcher directory unavailable");
    auto dir = context.launcher_dir();
    if (!dir)
        return support::fail_text(std::move(dir.error()));
    if (args.files_to_download.empty()) {
        if (context.events) {
            const auto message =
                write_download_complete(download_complete_event, {true, std::nullopt});
            (void)context.events->emit(message.name, message.payload_json);
        }
        return {};
    }
    DownloadJob job(args, context, options, std::move(*dir));
    return job.run();
}

Result<std::string> download_updates(const nlohmann::json &args_value,
                                     support::CommandContext &context) {
    auto args = read_download_updates_args(args_value);
    if (!args)
        return support::fail_text(
            support::invalid_argument_text(command_name, "args", args.error()));
    if (auto done = download_files(*args, context); !done)
        return support::fail_text(std::move(done.error()));
    return std::string("null");
}

} // namespace update
