/*
 * These tests run the download engine end to end against a loopback HTTP server, inside a
 * temporary launcher folder. Files are requested in list order from base/source/path and staged as
 * .part files before they take their place. A download-progress event goes out before and after
 * each file, and one download-complete event ends the run. On success, /version.fb is fetched last
 * and its trimmed version is cached. The fixture counts and records every request, and FakeClock
 * takes the place of the clock and sleep through DownloadOptions, so speeds, streaming events and
 * throttle waits come out the same on every run.
 */
#include "update/download_engine.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/encrypt.hpp"
#include "support/fifo.hpp"
#include "support/host.hpp"
#include "support/loopback_server.hpp"
#include "support/recording_events.hpp"
#include "support/temp_dir.hpp"
#include "update/version_cache.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using update::FileToDownload;

// The content cycles through 23 characters starting at seed: pattern(3) is "abc", and the 24th
// byte is the seed again. Different seeds give bodies that cannot be mistaken for one another.
std::string pattern(std::size_t size, char seed = 'a') {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>(seed + i % 23);
    return out;
}

// Folders that hold a leftover staging file after a run.
std::vector<std::filesystem::path> leftovers(const std::filesystem::path &dir) {
    // Walks the whole tree and collects each entry whose extension is .part, whatever its depth.
    std::vector<std::filesystem::path> found;
    for (const auto &item : std::filesystem::recursive_directory_iterator(dir)) {
        if (item.path().extension() == ".part")
            found.push_back(item.path());
    }
    return found;
}

// Holds a server route until the test opens it (bounded). Shared with the routes, so a route that
// wakes after the test has ended finds it still there; opened when the last holder lets go.
struct Gate {
    // Mutex and condition variable guard the open flag: hold() may run on a server thread while
    // release() runs on the test thread.
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;

    // Returns once the gate is open or once the bound has passed, whichever comes first. A route
    // can therefore never block the server forever.
    void hold(std::chrono::seconds bound) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, bound, [&] { return open; });
    }
    // The flag is set under the lock, so a route cannot check it, miss the change and then sleep
    // through the notification.
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
};

// Opens the gate however the test ends, an early failure included.
struct OpenAtEnd {
    std::shared_ptr<Gate> gate;
    // Opening in the destructor frees a held route even when an ASSERT leaves the test early.
    // Otherwise the server's stop would wait out the whole bound.
    ~OpenAtEnd() { gate->release(); }
};

// A clock that moves only when told to (or when the engine waits).
struct FakeClock {
    // The real time is taken once as the origin. Every reading is that origin plus offset_ns,
    // which starts at 0.
    std::chrono::steady_clock::time_point base = std::chrono::steady_clock::now();
    // Atomic because a server route moves the clock in the streaming test while the engine reads
    // it on its own thread.
    std::atomic<std::int64_t> offset_ns{0};
    std::mutex mutex;
    std::condition_variable read_signal;
    // Starts at -1, a value offset_ns never takes, so await_read cannot return before the engine's
    // first reading.
    std::int64_t last_read = -1;
    std::vector<std::chrono::nanoseconds> waits;

    // Records the value it hands out and wakes await_read. This is how the test learns that the
    // engine has seen a given moment.
    std::chrono::steady_clock::time_point now() {
        const auto value = offset_ns.load();
        {
            std::lock_guard lock(mutex);
            last_read = value;
        }
        read_signal.notify_all();
        return base + std::chrono::nanoseconds(value);
    }
    // A throttle wait costs no real time: it is logged in waits and moves the clock forward by its
    // length. For example, a wait of 800 ms moves offset_ns up by 800000000.
    void sleep(std::chrono::nanoseconds duration) {
        waits.push_back(duration);
        offset_ns += duration.count();
    }
    // Waits (bounded) until the engine has read the clock at its present value.
    void await_read() {
        // The predicate reloads offset_ns, so it compares the last reading against the clock's
        // present value. The 5 s bound keeps a stalled engine from hanging the server thread.
        std::unique_lock lock(mutex);
        read_signal.wait_for(lock, 5s, [&] { return last_read == offset_ns.load(); });
    }
    // The hooks capture this, so the clock must outlive the run that uses these options.
    update::DownloadOptions options() {
        update::DownloadOptions o;
        o.now = [this] { return now(); };
        o.sleep = [this](std::chrono::nanoseconds d) { sleep(d); };
        return o;
    }
};

// Each test gets a fresh temporary folder as the launcher folder, an unstarted server that serves
// /version.fb, and a context whose events are recorded.
class DownloadEngine : public ::testing::Test {
protected:
    testing_support::TempDir temp;
    std::filesystem::path dir = temp.path();
    testing_support::LoopbackServer server;
    testing_support::RecordingEvents events;
    support::CommandContext context;
    std::atomic<int> requests{0};
    std::mutex paths_mutex;
    std::vector<std::string> request_paths;

    void SetUp() override {
        server.server().set_pre_routing_handler(
            [this](const httplib::Request &request, httplib::Response &) {
                ++requests;
                std::lock_guard lock(paths_mutex);
                // A request that carried query parameters is recorded with a trailing "?", so an
                // unexpected query shows up without depending on its values.
                request_paths.push_back(request.path + (request.params.empty() ? "" : "?"));
                return httplib::Server::HandlerResponse::Unhandled;
            });
        // The version has spaces around it. The cached value "7.1" then shows that the engine
        // trims it.
        const auto version =
            testing_support::encrypt_document(R"({"version":" 7.1 "})", testing_support::test_key);
        server.server().Get("/version.fb",
                            [version](const httplib::Request &, httplib::Response &res) {
                                res.set_content(version, "application/octet-stream");
                            });
        context.settings.document_key = std::string(testing_support::test_key);
        context.events = &events;
        // Every run writes into the temporary folder. A test can swap this hook to make the folder
        // lookup fail.
        context.launcher_dir = [this]() -> support::Result<std::filesystem::path> { return dir; };
    }

    void serve(const std::string &url_path, std::string content) {
        server.server().Get(url_path, [content](const httplib::Request &, httplib::Response &res) {
            res.set_content(content, "application/octet-stream");
        });
    }

    // The base URL can only be set after start(), because the server's address is known only then.
    // base_suffix lets a test put a folder path after the base.
    void start(std::string base_suffix = "") {
        server.start();
        context.settings.distribution_base_url = server.url() + base_suffix;
    }

    support::Result<> run(std::vector<FileToDownload> files,
                          std::optional<double> limit = std::nullopt,
                          const update::DownloadOptions &options = {}) {
        return update::download_files({std::move(files), limit}, context, options);
    }

    std::vector<json> payloads(std::string_view name) const {
        std::vector<json> out;
        for (const auto &[event, payload] : events.events())
            if (event == name)
                out.push_back(json::parse(payload));
        return out;
    }
    std::vector<std::string> complete_events() const {
        std::vector<std::string> out;
        for (const auto &[event, payload] : events.events())
            if (event == "download-complete")
                out.push_back(payload);
        return out;
    }
};

TEST(DownloadRules, ThrottleWait) {
    // 0.5 MiB/s: 1 MiB written 1.2 s after the start asks for 0.8 s more.
    EXPECT_EQ(update::throttle_wait(1048576, 0.5 * 1048576, 1.2), 800ms);
    EXPECT_EQ(update::throttle_wait(1048576, 524288, 2.0), 0ns);
    EXPECT_EQ(update::throttle_wait(1048576, 524288, 2.5), 0ns);
    EXPECT_EQ(update::throttle_wait(0, 524288, 0.0), 0ns);
    // A tiny positive limit stays a bounded wait instead of overflowing a duration.
    EXPECT_EQ(update::throttle_wait(UINT64_MAX, 1e-300, 0.0), update::max_throttle_wait);
}

// Every trailing slash of the base becomes a single one. Source and path are joined as given, with
// spaces, quotes, "?", "#" and UTF-8 bytes left unencoded.
TEST(DownloadRules, Urls) {
    struct Case {
        const char *base;
        const char *source;
        const char *path;
        const char *url;
    };
    const Case cases[] = {
        {"http://h/", "game-files", "Data/enUS/patch.MPQ",
         "http://h/game-files/Data/enUS/patch.MPQ"},
        {"http://h/dist///", "updates", "a.txt", "http://h/dist/updates/a.txt"},
        // As built: the HTTP client percent-encodes what a URL cannot hold.
        {"http://h/", "updates", "My File\"<1>.txt", "http://h/updates/My File\"<1>.txt"},
        {"http://h/", "updates", "x?y#z", "http://h/updates/x?y#z"},
        {"http://h/", "up dates", "\xc3\xa9.txt", "http://h/up dates/\xc3\xa9.txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(update::download_url(c.base, c.source, c.path), c.url);
    }
}

TEST_F(DownloadEngine, EmptyListCompletesWithoutRequests) {
    start();
    // A cancel asked for before the run must not stop it. The flag reads false afterwards, so the
    // run clears it at its start.
    context.cancel_flag.flag->store(true);
    // The command entry point answers the JSON text "null" and sends one successful
    // download-complete event. No request is made, /version.fb included, so no version cache is
    // written.
    const auto answer = update::download_updates(json::parse(R"({"filesToDownload":[]})"), context);
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, "null");
    EXPECT_EQ(complete_events(), std::vector<std::string>{R"({"success":true})"});
    EXPECT_EQ(requests.load(), 0);
    EXPECT_FALSE(context.cancel_flag.flag->load());
    EXPECT_FALSE(std::filesystem::exists(dir / "version-cache.txt"));
}

TEST_F(DownloadEngine, CommandArgumentErrors) {
    start();
    context.cancel_flag.flag->store(true);
    // The list given as an object is refused while the args are read. The reader's message comes
    // back wrapped with the command name, before any event is sent or the cancel flag is touched.
    const auto invalid =
        update::download_updates(json::parse(R"({"filesToDownload":{}})"), context);
    ASSERT_FALSE(invalid.has_value());
    EXPECT_EQ(invalid.error(), "invalid args `args` for command `download_updates`: invalid type: "
                               "map, expected a sequence");
    EXPECT_TRUE(events.events().empty());
    EXPECT_TRUE(context.cancel_flag.flag->load()); // a refused call leaves the flag alone
}

TEST_F(DownloadEngine, LauncherDirectoryFailureSendsNothing) {
    start();
    // When the launcher folder cannot be found, its error comes back unchanged, and no event is
    // sent at all, not even a download-complete.
    context.launcher_dir = []() -> support::Result<std::filesystem::path> {
        return support::fail("no dir");
    };
    const auto done = run({});
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error(), "no dir");
    EXPECT_TRUE(events.events().empty());
}

TEST_F(DownloadEngine, DownloadsInOrderWithEventsAndCachesVersion) {
    const auto first = pattern(60);
    const auto second = pattern(50, 'A');
    serve("/game-files/Data/enUS/patch.MPQ", first);
    serve("/updates/My File.txt", second);
    start();
    // The old file is longer than the new body. Reading back exactly the new content shows that
    // nothing of the old tail is left.
    temp.write("Data/enUS/patch.MPQ",
               "old and longer content than the new file has, by far, really long");
    context.cancel_flag.flag->store(true); // asked before the run: forgotten at its start

    FakeClock clock; // stands still: speed 0, no streaming events
    const auto done =
        run({{"Data\\enUS\\patch.MPQ", "game-files", 60}, {"My File.txt", "updates", 50}},
            std::nullopt, clock.options());
    ASSERT_TRUE(done.has_value()) << done.error();

    EXPECT_EQ(temp.read("Data/enUS/patch.MPQ"), first);
    EXPECT_EQ(temp.read("My File.txt"), second);
    EXPECT_TRUE(leftovers(dir).empty());
    EXPECT_EQ(update::read_version_cache(dir), std::optional<std::string>("7.1"));
    {
        std::lock_guard lock(paths_mutex);
        // The files are requested in list order, and /version.fb comes only after the last file.
        EXPECT_EQ(request_paths, (std::vector<std::string>{"/game-files/Data/enUS/patch.MPQ",
                                                           "/updates/My File.txt", "/version.fb"}));
    }

    // An end event already carries the next index but still names the file just done. After the
    // first file, 60 of 110 bytes gives 54.5454…%, while the start event of the second file shows
    // 50.
    const std::vector<std::string> expected = {
        R"({"currentFileIndex":0,"totalFiles":2,"currentFilePath":"Data\\enUS\\patch.MPQ","currentFileBytes":0,"currentFileTotal":60,"overallPercent":0,"totalBytesToDownload":110,"totalBytesDownloaded":0,"speedBytesPerSec":0})",
        R"({"currentFileIndex":1,"totalFiles":2,"currentFilePath":"Data\\enUS\\patch.MPQ","currentFileBytes":60,"currentFileTotal":60,"overallPercent":54.54545454545454,"totalBytesToDownload":110,"totalBytesDownloaded":60,"speedBytesPerSec":0})",
        R"({"currentFileIndex":1,"totalFiles":2,"currentFilePath":"My File.txt","currentFileBytes":0,"currentFileTotal":50,"overallPercent":50,"totalBytesToDownload":110,"totalBytesDownloaded":60,"speedBytesPerSec":0})",
        R"({"currentFileIndex":2,"totalFiles":2,"currentFilePath":"My File.txt","currentFileBytes":50,"currentFileTotal":50,"overallPercent":100,"totalBytesToDownload":110,"totalBytesDownloaded":110,"speedBytesPerSec":0})",
        R"({"success":true})",
    };
    // Takes every event's payload in the order sent, whatever its name, so any stray event would
    // show up.
    std::vector<std::string> sent;
    for (const auto &[event, payload] : events.events())
        sent.push_back(payload);
    EXPECT_EQ(sent, expected);
}

// A file's sync goes on while the next ones arrive: whatever the disk's pace, each file starts
// after the one before has ended, and every event counts the bytes of the files up to it alone.
TEST_F(DownloadEngine, ManyFilesKeepTheOrderAndTheCountsOfTheirEvents) {
    // Sizes are 1 + (i*997) % 5000. For example, i = 0 gives 1 byte and i = 6 gives 983 bytes, so
    // the files differ in size and content.
    std::vector<FileToDownload> files;
    std::vector<std::string> bodies;
    for (int i = 0; i < 40; ++i) {
        bodies.push_back(pattern(1 + (i * 997) % 5000, static_cast<char>('a' + i % 26)));
        const std::string name = fmt::format("f{:02}.bin", i);
        serve("/game-files/set/" + name, bodies.back());
        files.push_back({"set\\" + name, "game-files", bodies.back().size()});
    }
    start();
    FakeClock clock;
    const auto done = run(files, std::nullopt, clock.options());
    ASSERT_TRUE(done.has_value()) << done.error();

    const auto progress = payloads("download-progress");
    // The clock stands still, so no event is sent while streaming, and each file gives exactly one
    // start event and one end event.
    ASSERT_EQ(progress.size(), 2 * files.size());
    // Running sum of the listed sizes. A start event must show the bytes of the earlier files
    // only.
    std::uint64_t before = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto &start_event = progress[2 * i];
        const auto &end_event = progress[2 * i + 1];
        EXPECT_EQ(start_event["currentFileIndex"], i);
        EXPECT_EQ(start_event["currentFilePath"], files[i].path);
        EXPECT_EQ(start_event["currentFileBytes"], 0);
        EXPECT_EQ(start_event["totalBytesDownloaded"], before);
        before += files[i].size;
        EXPECT_EQ(end_event["currentFileIndex"], i + 1);
        EXPECT_EQ(end_event["currentFilePath"], files[i].path);
        EXPECT_EQ(end_event["currentFileBytes"], files[i].size);
        EXPECT_EQ(end_event["totalBytesDownloaded"], before);
        EXPECT_EQ(temp.read(fmt::format("set/f{:02}.bin", i)), bodies[i]);
    }
    EXPECT_TRUE(leftovers(dir / "set").empty());
    EXPECT_EQ(complete_events(), std::vector<std::string>{R"({"success":true})"});
}

TEST_F(DownloadEngine, UndeclaredLengthsAndEmptyBodies) {
    server.server().Get(
        "/game-files/chunked.bin", [](const httplib::Request &, httplib::Response &res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [](std::size_t, httplib::DataSink &sink) {
                                                 sink.write("hello ", 6);
                                                 sink.write("world", 5);
                                                 sink.done();
                                                 return true;
                                             });
        });
    serve("/game-files/empty.bin", "");
    serve("/game-files/big.bin", pattern(30));
    start();
    FakeClock clock;
    const auto done = run({{"chunked.bin", "game-files", 11},
                           {"empty.bin", "game-files", 0},
                           {"big.bin", "game-files", 30}},
                          std::nullopt, clock.options());
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(temp.read("chunked.bin"), "hello world");
    EXPECT_TRUE(std::filesystem::exists(dir / "empty.bin"));
    EXPECT_EQ(std::filesystem::file_size(dir / "empty.bin"), 0u);

    const auto progress = payloads("download-progress");
    ASSERT_EQ(progress.size(), 6u);
    // The chunked file's start event has no total (null) even though 11 bytes are listed. Its end
    // event reports 11.
    EXPECT_TRUE(progress[0]["currentFileTotal"].is_null());
    EXPECT_EQ(progress[1]["currentFileTotal"], 11);
    EXPECT_EQ(progress[1]["currentFileBytes"], 11);
    // The empty file's end event shows 0 of 0 bytes, and an empty body still leaves a file of size
    // 0 on disk.
    EXPECT_EQ(progress[3]["currentFileBytes"], 0);
    EXPECT_EQ(progress[3]["currentFileTotal"], 0);
    EXPECT_DOUBLE_EQ(progress[5]["overallPercent"].get<double>(), 100.0);
}

TEST_F(DownloadEngine, ZeroSizesFollowTheFileFraction) {
    serve("/game-files/a", "");
    serve("/game-files/b", "");
    serve("/game-files/c", "abc");
    start();
    FakeClock clock;
    ASSERT_TRUE(
        run({{"a", "game-files", 0}, {"b", "game-files", 0}}, 0.0, clock.options()).has_value());
    std::vector<double> percents;
    for (const auto &p : payloads("download-progress"))
        percents.push_back(p["overallPercent"]);
    // With a total of 0 bytes, each event's percent follows the share of files: 0 and 50 around
    // the first file, 50 and 100 around the second.
    EXPECT_EQ(percents, (std::vector<double>{0, 50, 50, 100}));
    EXPECT_TRUE(clock.waits.empty());

    // Listed sizes that wrap around to a total of 0 behave the same (until the file that no
    // server can send).
    const auto before = payloads("download-progress").size();
    // 3 + (UINT64_MAX − 2) wraps to a total of 0. The events report a total of 0, and their
    // percents again follow the files.
    const auto wrapped = run({{"c", "game-files", 3}, {"b", "game-files", UINT64_MAX - 2}},
                             std::nullopt, clock.options());
    ASSERT_FALSE(wrapped.has_value());
    // The route for b sends an empty body, so its announced 0 bytes fall short of the listed
    // count, and the run ends before b's end event.
    EXPECT_EQ(wrapped.error(),
              "Stream error: b is announced with 0 bytes, but 18446744073709551613 are listed");
    percents.clear();
    const auto progress = payloads("download-progress");
    for (auto p = progress.begin() + static_cast<std::ptrdiff_t>(before); p != progress.end();
         ++p) {
        percents.push_back((*p)["overallPercent"]);
        EXPECT_EQ((*p)["totalBytesToDownload"], 0);
    }
    EXPECT_EQ(percents, (std::vector<double>{0, 50, 50}));
}

TEST_F(DownloadEngine, StatusErrorOnSecondOfThree) {
    serve("/game-files/one.bin", "first");
    serve("/game-files/three.bin", "third");
    start();
    // Both spellings are written so that the same check holds on any platform. Where backslash is
    // not a folder separator, "two\\x.bin" is a separate file.
    temp.write("two\\x.bin", "GOOD");
    temp.write("two/x.bin", "GOOD");
    const auto done = run({{"one.bin", "game-files", 5},
                           {"two\\x.bin", "game-files", 4},
                           {"three.bin", "game-files", 5}});
    ASSERT_FALSE(done.has_value());
    // The returned error and the event's error word the same 404 differently: "Download failed:"
    // against "HTTP". The file before stays written, the file after is never requested, and no
    // version is cached.
    EXPECT_EQ(done.error(), "Download failed: 404 Not Found for two\\x.bin");
    EXPECT_EQ(complete_events(),
              std::vector<std::string>{
                  R"({"success":false,"error":"HTTP 404 Not Found for two\\x.bin"})"});
    EXPECT_EQ(temp.read("one.bin"), "first");
    EXPECT_EQ(temp.read("two/x.bin"), "GOOD");
    EXPECT_FALSE(std::filesystem::exists(dir / "three.bin"));
    EXPECT_FALSE(std::filesystem::exists(dir / "version-cache.txt"));
    EXPECT_TRUE(leftovers(dir).empty());
}

TEST_F(DownloadEngine, LocalFailuresNameTheirStep) {
    serve("/game-files/blocker/x.bin", "data");
    serve("/game-files/folder", "data");
    start();
    temp.write("blocker", "a file where a folder must be");
    temp.write("folder/inside.txt", "keeps the folder non-empty");

    // The file named blocker stands where a folder is needed. The folder step fails before any
    // request or event is made.
    const auto no_folder = run({{"blocker/x.bin", "game-files", 4}});
    ASSERT_FALSE(no_folder.has_value());
    EXPECT_EQ(no_folder.error().rfind("Failed to create directory: ", 0), 0u) << no_folder.error();

    // An existing folder stands where the file should go. This fails only after the request and
    // the start event, and the folder's content survives.
    const auto no_file = run({{"folder", "game-files", 4}});
    ASSERT_FALSE(no_file.has_value());
    EXPECT_EQ(no_file.error().rfind("Failed to create file " + (dir / "folder").string() + ": ", 0),
              0u)
        << no_file.error();
    EXPECT_EQ(temp.read("folder/inside.txt"), "keeps the folder non-empty");
    EXPECT_TRUE(leftovers(dir).empty());
    // The one request is the one for "folder".
    EXPECT_EQ(requests.load(), 1);             // the directory failure comes before any request
    EXPECT_TRUE(events.events().size() == 1u); // only the file-start event of "folder"
}

// The first file in place, something in between moves its folder away while the second file of
// that folder is requested: the second file's folder is made again, as it is for a folder that
// never was.
TEST_F(DownloadEngine, AFolderGoneBetweenTwoOfItsFilesIsMadeAgain) {
    serve("/game-files/Data/a.bin", "first");
    // The folder goes once the first file is in place, before the second is answered.
    server.server().Get(
        "/game-files/Data/b.bin", [this](const httplib::Request &, httplib::Response &res) {
            // Waits up to 500 × 10 ms for a.bin to be in place, then moves its folder away before
            // answering b.
            for (int i = 0; i < 500 && !std::filesystem::exists(dir / "Data" / "a.bin"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::filesystem::rename(dir / "Data", dir / "Moved");
            res.set_content("second", "application/octet-stream");
        });
    start();
    // The run succeeds, so the engine recreates Data for b.bin. a.bin stays in the moved folder.
    const auto done = run({{"Data\\a.bin", "game-files", 5}, {"Data\\b.bin", "game-files", 6}});
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(temp.read("Moved/a.bin"), "first");
    EXPECT_EQ(temp.read("Data/b.bin"), "second");
    EXPECT_TRUE(leftovers(dir).empty());
    EXPECT_EQ(complete_events(), std::vector<std::string>{R"({"success":true})"});
}

// The file before is put in place while the next one is asked for: when it cannot be, the run
// ends there, and nothing of the next file is written or reported.
TEST_F(DownloadEngine, AFileThatCannotTakeItsPlaceEndsTheRunBeforeTheNext) {
    serve("/game-files/folder", "data");
    serve("/game-files/next.bin", "next");
    serve("/game-files/last.bin", "last");
    start();
    temp.write("folder/inside.txt", "keeps the folder non-empty");
    const auto done = run({{"folder", "game-files", 4},
                           {"next.bin", "game-files", 4},
                           {"last.bin", "game-files", 4}});
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().rfind("Failed to create file " + (dir / "folder").string() + ": ", 0),
              0u)
        << done.error();
    EXPECT_EQ(temp.read("folder/inside.txt"), "keeps the folder non-empty");
    EXPECT_FALSE(std::filesystem::exists(dir / "next.bin"));
    EXPECT_FALSE(std::filesystem::exists(dir / "last.bin"));
    EXPECT_TRUE(leftovers(dir).empty());
    // The failure to place "folder" ends the run. next.bin and last.bin are neither written nor
    // given any event.
    ASSERT_EQ(events.events().size(), 1u); // only the file-start event of "folder"
    EXPECT_EQ(payloads("download-progress")[0]["currentFilePath"], "folder");
}

TEST_F(DownloadEngine, RefusedWriteKeepsTheGoodFile) {
    serve("/game-files/big.bin", pattern(64 * 1024));
    start();
    temp.write("big.bin", "GOOD");
    // Skipped where no file-size limit can be set.
    if (const auto why = testing_support::FileSizeLimit::why_unavailable())
        GTEST_SKIP() << *why;
    const auto done = [&] {
        // The limit lives only inside this lambda, so it is lifted before the test reads files
        // back.
        const testing_support::FileSizeLimit small(1000);
        return run({{"big.bin", "game-files", 65536}});
    }();

    ASSERT_FALSE(done.has_value());
    // The error names the target path, not the staging file. No download-complete event is sent
    // for a failed write.
    EXPECT_EQ(done.error().rfind("Failed to write " + (dir / "big.bin").string() + ": ", 0), 0u)
        << done.error();
    EXPECT_EQ(temp.read("big.bin"), "GOOD");
    EXPECT_TRUE(leftovers(dir).empty());
    EXPECT_TRUE(complete_events().empty());
}

TEST_F(DownloadEngine, TheListedSizeIsEnforced) {
    // These 41 bytes stand for an error page that a server could send in place of the file.
    const std::string page = "<html><body>502 Bad Gateway</body></html>";
    serve("/game-files/page.bin", page);
    serve("/game-files/long.bin", pattern(2000));
    server.server().Get("/game-files/page-chunked.bin", [page](const httplib::Request &,
                                                               httplib::Response &res) {
        res.set_chunked_content_provider("text/html", [page](std::size_t, httplib::DataSink &sink) {
            sink.write(page.data(), page.size());
            sink.done();
            return true;
        });
    });
    std::atomic<std::uint64_t> endless_sent{0};
    server.server().Get(
        "/game-files/endless.bin", [&](const httplib::Request &, httplib::Response &res) {
            res.set_chunked_content_provider(
                "application/octet-stream", [&](std::size_t, httplib::DataSink &sink) {
                    const std::string chunk(64 * 1024, 'x');
                    // Writes 64 KiB chunks for as long as the client takes them, counting the
                    // bytes sent. Returning false then ends the reply.
                    while (sink.is_writable() && sink.write(chunk.data(), chunk.size()))
                        endless_sent += chunk.size();
                    return false;
                });
        });
    start();
    // 300 KiB is 307200 bytes, which is the number in each message below.
    constexpr std::uint64_t listed = 300 * 1024;
    struct Case {
        const char *path;
        std::string error;
    } const cases[] = {
        {"page.bin", "Stream error: page.bin is announced with 41 bytes, but 307200 are listed"},
        {"long.bin", "Stream error: long.bin is announced with 2000 bytes, but 307200 are listed"},
        {"page-chunked.bin",
         "Stream error: page-chunked.bin ended after 41 of its listed 307200 bytes"},
        {"endless.bin", "Stream error: endless.bin runs past its listed 307200 bytes ("},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        temp.write(c.path, "GOOD");
        const auto done = run({{c.path, "game-files", listed}});
        ASSERT_FALSE(done.has_value());
        // Only a prefix is compared, because the endless case's message goes on, in parentheses,
        // with a count that depends on timing.
        EXPECT_EQ(done.error().substr(0, c.error.size()), c.error);
        EXPECT_EQ(temp.read(c.path), "GOOD");
        EXPECT_TRUE(leftovers(dir).empty());
        EXPECT_FALSE(std::filesystem::exists(dir / "version-cache.txt"));
        EXPECT_TRUE(complete_events().empty());
    }
    // Cut off at once: the server got no further than the socket buffers let it.
    EXPECT_LT(endless_sent.load(), listed + 64u * 1024 * 1024);
    std::printf("endless body: %llu bytes sent before the cut\n",
                static_cast<unsigned long long>(endless_sent.load()));
}

TEST_F(DownloadEngine, StagedFilesThatEarlierRunsLeftAreRemoved) {
    serve("/game-files/Data/big.bin", "fresh");
    start();
    temp.write("Data/big.bin", "GOOD");
    // Removed names have the form "." + target name + "." + 16 lowercase hex digits + ".part".
    const std::vector<std::string> ours = {".big.bin.0123456789abcdef.part",
                                           ".big.bin.fedcba9876543210.part"};
    // Not of this program's making for this target, or not a file: all kept.
    const std::vector<std::string> others = {".big.bin.part",
                                             ".big.bin.ABCDEF0123456789.part",
                                             ".big.bin.0123456789abcde.part",
                                             "big.bin.0123456789abcdef.part",
                                             ".other.bin.0123456789abcdef.part",
                                             ".big.bin.0123456789abcdef.part.bak"};
    for (const auto &name : ours)
        temp.write("Data/" + name, "left by a killed run");
    for (const auto &name : others)
        temp.write("Data/" + name, "someone else's");
    // A folder with a removable-looking name must stay, because only files are removed.
    std::filesystem::create_directories(dir / "Data/.big.bin.1111111111111111.part");
    // One that a run still writes.
    const auto written = temp.write("Data/.big.bin.2222222222222222.part", "in use");
    // A staging file still held open for writing must also survive.
    auto writer = std::make_unique<testing_support::HeldForWriting>(written);
    ASSERT_TRUE(writer->held());

    const auto done = run({{"Data/big.bin", "game-files", 5}});
    // The handle is closed right after the run, before checks that could end the test early.
    writer.reset();
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(temp.read("Data/big.bin"), "fresh");
    for (const auto &name : ours)
        EXPECT_FALSE(std::filesystem::exists(dir / "Data" / name)) << name;
    for (const auto &name : others)
        EXPECT_EQ(temp.read("Data/" + name), "someone else's") << name;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Data/.big.bin.1111111111111111.part"));
    EXPECT_TRUE(std::filesystem::exists(written));
}

TEST_F(DownloadEngine, UnsafePathRequestsNothing) {
    start();
    // A parent step, an absolute path, a drive, a network share, and a backslash climb above the
    // folder. Each is refused before any request or event.
    for (const char *path :
         {"../outside.bin", "/tmp/x", "C:\\x", "\\\\server\\share\\x", "a\\..\\..\\b"}) {
        SCOPED_TRACE(path);
        const auto done = run({{path, "game-files", 1}});
        ASSERT_FALSE(done.has_value());
        EXPECT_EQ(done.error(), std::string("Refused unsafe file path: ") + path);
    }
    EXPECT_EQ(requests.load(), 0);
    EXPECT_TRUE(events.events().empty());
    EXPECT_FALSE(std::filesystem::exists(dir.parent_path() / "outside.bin"));
}

TEST_F(DownloadEngine, PathsThatNameAFolderFailAtTheRequestOrTheFile) {
    // These routes answer, so the paths that name a folder fail only when their file is created.
    serve("/game-files/", "x");
    serve("/game-files/Data/", "x");
    start();
    std::filesystem::create_directories(dir / "Data");
    // The system's message for a folder standing in the file's place, as the support code gives
    // it.
    const std::string folder_in_the_way =
        testing_support::file_failure_text(testing_support::FileFailure::folder_in_the_way);
    struct Case {
        const char *path;
        std::string error;
    } const cases[] = {
        {"", "Failed to create file " + (dir / "").string() + ": " + folder_in_the_way},
        {"Data\\", "Failed to create file " + (dir / "Data/").string() + ": " + folder_in_the_way},
        {".", "Failed to create file " + (dir / ".").string() + ": " + folder_in_the_way},
        {"Data/none/", "Download failed: 404 Not Found for Data/none/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const auto done = run({{c.path, "game-files", 1}});
        ASSERT_FALSE(done.has_value());
        EXPECT_EQ(done.error(), c.error);
    }
    EXPECT_TRUE(leftovers(dir).empty());

    // The request's failure shows the URL as it was built, before any percent-encoding.
    context.settings.distribution_base_url = "http://127.0.0.1:1/";
    const auto refused = run({{"My File.bin", "game-files", 1}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().starts_with("Failed to request http://127.0.0.1:1/game-files/My "
                                            "File.bin: "))
        << refused.error();
}

TEST_F(DownloadEngine, RequestAndBodyFailures) {
    // Declares 1000 bytes, sends 100 and drops the connection.
    server.server().Get(
        "/game-files/broken.bin", [](const httplib::Request &, httplib::Response &res) {
            // Declares 1000 bytes but sends 100. The second call, at offset 100, returns false and
            // drops the connection.
            res.set_content_provider(1000, "application/octet-stream",
                                     [](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                                         if (offset > 0)
                                             return false;
                                         const auto part = pattern(100);
                                         sink.write(part.data(), part.size());
                                         return true;
                                     });
        });
    const OpenAtEnd release{std::make_shared<Gate>()};
    server.server().Get("/game-files/stall.bin", [gate = release.gate](const httplib::Request &,
                                                                       httplib::Response &res) {
        res.set_content_provider(1000, "application/octet-stream",
                                 [gate](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                                     // Sends 3 bytes, then holds for up to 10 s before ending the
                                     // reply. The engine's 2 s request timeout must end the read
                                     // first.
                                     if (offset == 0) {
                                         sink.write("abc", 3);
                                         return true;
                                     }
                                     gate->hold(10s);
                                     return false;
                                 });
    });
    start();
    temp.write("broken.bin", "GOOD");
    temp.write("stall.bin", "GOOD");

    const auto broken = run({{"broken.bin", "game-files", 1000}});
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error().rfind("Stream error: ", 0), 0u) << broken.error();
    EXPECT_EQ(temp.read("broken.bin"), "GOOD");

    update::DownloadOptions quick;
    quick.request_timeout = 2s; // the head arrives in time on a loaded machine; the body never
    const auto stalled = run({{"stall.bin", "game-files", 1000}}, std::nullopt, quick);
    // Opened right away, so the held route ends without waiting out its bound.
    release.gate->release();
    ASSERT_FALSE(stalled.has_value());
    EXPECT_EQ(stalled.error().rfind("Stream error: ", 0), 0u) << stalled.error();
    EXPECT_EQ(temp.read("stall.bin"), "GOOD");

    context.settings.distribution_base_url = "http://127.0.0.1:1/";
    const auto refused = run({{"x.bin", "game-files", 1}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().rfind("Failed to request http://127.0.0.1:1/game-files/x.bin: ", 0),
              0u)
        << refused.error();
    // Neither a body failure nor a refused connection sends a download-complete event, and each
    // leaves the old file and no staging file behind.
    EXPECT_TRUE(complete_events().empty());
    EXPECT_TRUE(leftovers(dir).empty());
}

TEST_F(DownloadEngine, CancellationDuringTheThirdChunk) {
    if (testing_support::running_under_wine())
        GTEST_SKIP() << "Wine's WinHTTP completes the read of a chunk of a chunked body only once "
                        "the next chunk's size line has arrived: the second chunk is not on disk "
                        "before the third is sent";
    constexpr std::size_t chunk = 1000;
    std::atomic<bool> two_chunks_on_disk{false};
    server.server().Get("/game-files/data.bin", [&](const httplib::Request &,
                                                    httplib::Response &res) {
        res.set_chunked_content_provider(
            "application/octet-stream", [&](std::size_t, httplib::DataSink &sink) {
                const auto bytes = pattern(chunk);
                sink.write(bytes.data(), chunk);
                sink.write(bytes.data(), chunk);
                // Once the engine holds both chunks on disk, the player cancels.
                for (int i = 0; i < 5000; ++i) {
                    const auto staged = leftovers(dir);
                    if (staged.size() == 1 && std::filesystem::file_size(staged[0]) == 2 * chunk) {
                        two_chunks_on_disk = true;
                        break;
                    }
                    std::this_thread::sleep_for(1ms);
                }
                context.cancel_flag.flag->store(true);
                sink.write(bytes.data(), chunk);
                sink.done();
                return true;
            });
    });
    start();
    temp.write("data.bin", "GOOD");
    const auto done = run({{"data.bin", "game-files", 3 * chunk}, {"later.bin", "game-files", 1}});
    ASSERT_FALSE(done.has_value());
    // The run stops within the file that was cancelled. The staging file is removed, the old
    // content stays, later.bin is never fetched, and no version is cached.
    EXPECT_EQ(done.error(), "Download cancelled");
    EXPECT_TRUE(two_chunks_on_disk.load());
    EXPECT_EQ(complete_events(),
              std::vector<std::string>{R"({"success":false,"error":"cancelled"})"});
    EXPECT_EQ(temp.read("data.bin"), "GOOD");
    EXPECT_TRUE(leftovers(dir).empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "later.bin"));
    EXPECT_FALSE(std::filesystem::exists(dir / "version-cache.txt"));
}

TEST_F(DownloadEngine, CancellationIsHeardWhileTheServerKeepsSilent) {
    // Both routes hold still until the test ends (bounded, so a deaf engine fails instead of
    // hanging the suite).
    const OpenAtEnd release{std::make_shared<Gate>()};
    auto head_asked = std::make_shared<std::atomic<bool>>(false);
    server.server().Get(
        "/game-files/head.bin",
        [gate = release.gate, head_asked](const httplib::Request &, httplib::Response &res) {
            *head_asked = true;
            // Holds the reply head for up to 30 s, well past the moment of the cancel.
            gate->hold(30s);
            res.status = 500;
        });
    server.server().Get("/game-files/body.bin", [gate = release.gate](const httplib::Request &,
                                                                      httplib::Response &res) {
        res.set_content_provider(1000, "application/octet-stream",
                                 [gate](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                                     if (offset == 0)
                                         return sink.write("abc", 3);
                                     gate->hold(30s);
                                     return false;
                                 });
    });
    start();
    struct Case {
        const char *path;
        // A test for the moment to cancel: once it is true, the engine is waiting on a server that
        // sends nothing.
        std::function<bool()> waiting; // true once the engine waits on the server
    } const cases[] = {
        {"head.bin", [&] { return head_asked->load(); }},
        {"body.bin",
         [&] {
             const auto staged = leftovers(dir);
             return staged.size() == 1 && std::filesystem::file_size(staged[0]) == 3;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        temp.write(c.path, "GOOD");
        const auto before = complete_events().size();
        std::chrono::steady_clock::time_point asked;
        // The run gets its own thread, so this thread can set the cancel flag while the engine
        // waits.
        auto running = std::async(std::launch::async, [&] {
            auto done = run({{c.path, "game-files", 1000}});
            return std::make_pair(std::move(done), std::chrono::steady_clock::now());
        });
        while (!c.waiting())
            std::this_thread::sleep_for(1ms);
        // Time from this point to the run's return is the delay that is printed. Without the
        // cancel, the routes would not answer until the gate opens.
        asked = std::chrono::steady_clock::now();
        context.cancel_flag.flag->store(true);
        auto [done, answered] = running.get();
        ASSERT_FALSE(done.has_value());
        EXPECT_EQ(done.error(), "Download cancelled");
        const auto events_now = complete_events();
        ASSERT_EQ(events_now.size(), before + 1);
        EXPECT_EQ(events_now.back(), R"({"success":false,"error":"cancelled"})");
        EXPECT_EQ(temp.read(c.path), "GOOD");
        EXPECT_TRUE(leftovers(dir).empty());
        std::printf("cancel to answer while %s waits: %.0f ms\n", c.path,
                    std::chrono::duration<double, std::milli>(answered - asked).count());
    }
}

TEST_F(DownloadEngine, ThreeStreamingEventsOverThreeAndAHalfSeconds) {
    FakeClock clock;
    constexpr int chunks = 35; // one every 100 ms
    server.server().Get(
        "/game-files/slow.bin", [&](const httplib::Request &, httplib::Response &res) {
            res.set_chunked_content_provider(
                "application/octet-stream", [&](std::size_t, httplib::DataSink &sink) {
                    for (int j = 1; j <= chunks; ++j) {
                        // Before each 10-byte chunk, the clock is set to j × 100 ms. The route
                        // then waits until the engine has read that time, so the engine sees the
                        // clock step through 3.5 s.
                        clock.offset_ns = std::chrono::nanoseconds(100ms).count() * j;
                        sink.write("0123456789", 10);
                        clock.await_read();
                    }
                    sink.done();
                    return true;
                });
        });
    start();
    ASSERT_TRUE(run({{"slow.bin", "game-files", 350}}, std::nullopt, clock.options()).has_value());
    const auto progress = payloads("download-progress");
    // Over 3.5 s of fake time, three events are sent while streaming, each with more bytes than
    // the one before. Their total is null, because a chunked reply declares no length.
    ASSERT_EQ(progress.size(), 5u); // start, three while streaming, end
    EXPECT_EQ(progress[0]["currentFileBytes"], 0);
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(progress[k]["currentFileIndex"], 0);
        EXPECT_GT(progress[k]["currentFileBytes"].get<int>(),
                  progress[k - 1]["currentFileBytes"].get<int>());
        EXPECT_TRUE(progress[k]["currentFileTotal"].is_null());
    }
    EXPECT_EQ(progress[4]["currentFileIndex"], 1);
    EXPECT_EQ(progress[4]["currentFileBytes"], 350);
}

TEST_F(DownloadEngine, ThrottleHoldsTheRunWideAverage) {
    serve("/game-files/a.bin", pattern(300 * 1024));
    serve("/game-files/b.bin", pattern(212 * 1024));
    start();
    FakeClock clock; // time passes only while the engine waits
    ASSERT_TRUE(run({{"a.bin", "game-files", 300 * 1024}, {"b.bin", "game-files", 212 * 1024}},
                    0.25, clock.options())
                    .has_value());
    ASSERT_FALSE(clock.waits.empty());
    // 512 KiB at 0.25 MiB/s is two seconds in all, however the chunks fell.
    EXPECT_NEAR(static_cast<double>(clock.offset_ns.load()) / 1e9, 2.0, 1e-6);

    // Only the logged waits are cleared. The clock keeps its 2 s.
    clock.waits.clear();
    ASSERT_TRUE(run({{"a.bin", "game-files", 300 * 1024}}, std::numeric_limits<double>::quiet_NaN(),
                    clock.options())
                    .has_value());
    // A NaN limit and a negative limit both mean no throttle: no wait is logged.
    ASSERT_TRUE(run({{"a.bin", "game-files", 300 * 1024}}, -1.0, clock.options()).has_value());
    EXPECT_TRUE(clock.waits.empty());
}

TEST_F(DownloadEngine, AFifoAtTheVersionCacheIsSkippedNotWaitedOn) {
    if (const auto why = testing_support::why_no_fifos())
        GTEST_SKIP() << *why;
    serve("/game-files/a.bin", "abc");
    start();
    const auto fifo = dir / "version-cache.txt";
    // A reader opening a FIFO could block until a writer appears. The run must end without ever
    // waiting on it, leave it a FIFO, and still report success.
    ASSERT_TRUE(testing_support::make_fifo(fifo));
    support::Result<> done = support::fail("not run");
    ASSERT_TRUE(testing_support::ends_without_waiting_on({fifo}, [&] {
        done = run({{"a.bin", "game-files", 3}});
    }));
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(temp.read("a.bin"), "abc");
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_EQ(complete_events(), std::vector<std::string>{R"({"success":true})"});
}

} // namespace
