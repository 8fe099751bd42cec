/*
 * Tests update::check_for_updates end to end. A loopback server serves encrypted version and list
 * documents, and the launcher directory is a "game" subfolder of a temp root. The flow under test
 * fetches the version first. If that version equals the trimmed text in version-cache.txt, the
 * check answers up to date without fetching the list. Otherwise it fetches the list, emits one
 * "update-check-phase" event, verifies every entry and writes update-checked-files.log. It caches
 * the trimmed server version only when nothing needs updating. Failures before verification pass
 * their text on and write nothing, while failures writing the log or the cache never change the
 * answer.
 */
#include "update/update_check.hpp"

#include <atomic>
#include <cctype>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <xxhash.h>

#include <fmt/format.h>

#include "platform/http_client.hpp"
#include "tests/support/encrypt.hpp"
#include "tests/support/fifo.hpp"
#include "tests/support/host.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/recording_events.hpp"
#include "tests/support/temp_dir.hpp"
#include "update/file_list.hpp"

namespace {

using nlohmann::json;
using testing_support::encrypt_document;
using testing_support::test_key;

std::string digest_of(std::string_view content) {
    // XXH32 with seed 0, formatted as eight zero-padded lowercase hex digits, which is the form
    // the log and the answers show.
    return fmt::format("{:08x}", XXH32(content.data(), content.size(), 0));
}

// The name is the text after the last slash or backslash. The size defaults to 7 and is echoed
// into filesToDownload.
json entry(std::string path, std::string hash, std::uint64_t size = 7) {
    const auto slash = path.find_last_of("/\\");
    return {{"name", slash == std::string::npos ? path : path.substr(slash + 1)},
            {"path", path},
            {"size", size},
            {"modified", "2026-01-01T00:00:00Z"},
            {"hash", hash},
            {"fileType", "file"}};
}

// A launcher directory inside a temp folder (so that "outside" has somewhere to be), and a server
// that counts what it is asked for.
class UpdateCheck : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir());
        server_.server().Get(
            "/version.fb", [this](const httplib::Request &, httplib::Response &res) {
                ++version_requests_;
                // An unset version_ answers 404. As WithoutTheVersionDocumentNothingIsCached
                // shows, the check then goes on without caching instead of failing.
                if (!version_) {
                    res.status = 404;
                    return;
                }
                res.set_content(encrypt_document(json{{"version", *version_}}.dump(), test_key),
                                "application/octet-stream");
            });
        server_.server().Get("/listfile.bf", [this](const httplib::Request &,
                                                    httplib::Response &res) {
            ++list_requests_;
            // An unset list answers 404, which the check turns into a failure.
            if (!list_) {
                res.status = 404;
                return;
            }
            res.set_content(encrypt_document(list_->dump(), test_key), "application/octet-stream");
        });
        server_.start();
        context_.settings = {server_.url(), std::string(test_key), "localhost"};
        context_.events = &events_;
        context_.launcher_dir = [this]() -> support::Result<std::filesystem::path> {
            return dir();
        };
    }

    // The game folder sits under root_, so "../outside.txt" resolves to a real file that a lax
    // check could read.
    std::filesystem::path dir() const { return root_ / "game"; }
    std::filesystem::path write(const std::string &relative, std::string_view content) const {
        return root_.write(std::filesystem::path("game") / relative, content);
    }
    std::string read(const std::string &relative) const {
        return root_.read(std::filesystem::path("game") / relative);
    }
    bool exists(const std::string &relative) const {
        return std::filesystem::exists(dir() / relative);
    }
    void serve(json game_files, json updates = json::array()) {
        list_ = json{{"gameFiles", std::move(game_files)}, {"updates", std::move(updates)}};
    }

    support::Result<std::string> check() {
        return update::check_for_updates(json::object(), context_);
    }

    // The log without its header's time, which the test cannot know.
    std::string log_without_time() const {
        const std::string log = read("update-checked-files.log");
        // The regex is static so it is compiled once. match_continuous anchors it at the start, so
        // the header must be the log's first line.
        static const std::regex header(
            "=== Update check at \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC ===\n");
        std::smatch match;
        if (!std::regex_search(log, match, header, std::regex_constants::match_continuous)) {
            return "bad header: " + log;
        }
        // The timestamped header is replaced by a fixed marker, so the rest of the log can be
        // compared exactly.
        return "HEADER\n" + match.suffix().str();
    }

    testing_support::TempDir root_;
    testing_support::LoopbackServer server_;
    testing_support::RecordingEvents events_;
    support::CommandContext context_;
    // Defaults to "2.0", so a test can seed a matching cache to reach the shortcut.
    std::optional<std::string> version_ = "2.0";
    std::optional<json> list_;
    std::atomic<int> version_requests_{0};
    std::atomic<int> list_requests_{0};
};

constexpr const char *up_to_date =
    R"({"upToDate":true,"filesNeedingUpdate":0,"filesToDownload":[]})";

// The cached "2.0\n" trims to "2.0" and equals the server version. The check therefore makes one
// version request and no list request, raises no events, and leaves the log and cache untouched,
// even though the list names a missing file.
TEST_F(UpdateCheck, EqualVersionsAnswerAtOnceWithoutTouchingAnything) {
    write("version-cache.txt", "2.0\n");
    write("update-checked-files.log", "previous log");
    serve({entry("Data/missing.mpq", "00000000")});

    const auto answer = check();
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, up_to_date);
    EXPECT_EQ(version_requests_, 1);
    EXPECT_EQ(list_requests_, 0);
    EXPECT_TRUE(events_.events().empty());
    EXPECT_EQ(read("update-checked-files.log"), "previous log");
    EXPECT_EQ(read("version-cache.txt"), "2.0\n");
}

TEST_F(UpdateCheck, FirstRunVerifiesEverythingAndCachesTheVersion) {
    write("Wow.exe", "client");
    write("Data/common.MPQ", "archive");
    write("Data/enUS/locale.MPQ", "");
    const std::string archive_digest = digest_of("archive");
    std::string upper_archive = archive_digest;
    for (auto &c : upper_archive)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The server version " 2.0 \n" is trimmed before caching, so the cache ends up holding "2.0".
    version_ = " 2.0 \n";
    // Capitals, padding and backslashes as a server may write them.
    serve({entry("Wow.exe", "  " + digest_of("client") + "\n"),
           entry("\\\\Data\\common.MPQ", "\xC2\xA0" + upper_archive + "\t", 0)},
          {entry("Data/enUS/locale.MPQ", "02CC5D05")});

    const auto answer = check();
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, up_to_date);
    EXPECT_EQ(read("version-cache.txt"), "2.0");
    const auto events = events_.events();
    // Exactly one event is raised, the verifying phase, and its payload is the JSON text of a
    // string.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "update-check-phase");
    EXPECT_EQ(events[0].second, "\"verifying\"");
    // Each entry gets one log line with its source, its normalised path, a status, the expected
    // hash lower-cased and trimmed, and the actual digest, followed by a totals line. The empty
    // locale file matches "02CC5D05" because that is the empty-content digest in capitals.
    EXPECT_EQ(log_without_time(),
              "HEADER\n"
              "  game-files  Wow.exe  ok  expected=" +
                  digest_of("client") + "  actual=" + digest_of("client") +
                  "\n"
                  "  game-files  Data/common.MPQ  ok  expected=" +
                  archive_digest + "  actual=" + archive_digest +
                  "\n"
                  "  updates  Data/enUS/locale.MPQ  ok  expected=02cc5d05  actual=02cc5d05\n"
                  "Total checked: 3, needing update: 0\n");

    // The next check takes the shortcut.
    ASSERT_TRUE(check());
    // A single list request across both checks shows that the second check stopped after the
    // version comparison.
    EXPECT_EQ(list_requests_, 1);
}

// The same path can appear in both lists and is checked once per source. Refused entries are
// logged under their raw path with actual "unsafe-path". They are counted in "Total checked" but
// neither need an update nor appear in filesToDownload. Other entries are logged under their
// normalised path. A folder at an entry's path counts as missing, and each download entry takes
// its size from its own list entry.
TEST_F(UpdateCheck, MissingCorruptDuplicateAndRefusedEntries) {
    write("version-cache.txt", "1.0");
    write("Data/good.mpq", "good");
    write("Data/bad.mpq", "damaged");
    std::filesystem::create_directories(dir() / "Data/folder.mpq");
    // A file outside the launcher directory whose hash the list gets right: it must not be read.
    root_.write("outside.txt", "outside");
    serve({entry("Data/good.mpq", digest_of("good"), 4),
           entry("Data/bad.mpq", digest_of("good"), 4), entry("Data\\missing.mpq", "0BADF00D", 99),
           entry("../outside.txt", digest_of("outside")), entry("Data/folder.mpq", "00000000", 1)},
          {entry("Data/bad.mpq", digest_of("good"), 5), entry("Data/../../outside.txt", " AB ")});

    const auto answer = check();
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, R"({"upToDate":false,"filesNeedingUpdate":4,"filesToDownload":[)"
                       R"({"path":"Data/bad.mpq","source":"game-files","size":4},)"
                       R"({"path":"Data/missing.mpq","source":"game-files","size":99},)"
                       R"({"path":"Data/folder.mpq","source":"game-files","size":1},)"
                       R"({"path":"Data/bad.mpq","source":"updates","size":5}]})");
    EXPECT_EQ(read("version-cache.txt"), "1.0"); // the download writes the new version
    const std::string good = digest_of("good");
    const std::string bad = digest_of("damaged");
    EXPECT_EQ(
        log_without_time(),
        "HEADER\n"
        "  game-files  Data/good.mpq  ok  expected=" +
            good + "  actual=" + good +
            "\n"
            "  game-files  Data/bad.mpq  NEEDS_UPDATE  expected=" +
            good + "  actual=" + bad +
            "\n"
            "  game-files  Data/missing.mpq  NEEDS_UPDATE  expected=0badf00d  actual=missing\n"
            "  game-files  ../outside.txt  REFUSED  expected=" +
            digest_of("outside") +
            "  actual=unsafe-path\n"
            "  game-files  Data/folder.mpq  NEEDS_UPDATE  expected=00000000  actual=missing\n"
            "  updates  Data/bad.mpq  NEEDS_UPDATE  expected=" +
            good + "  actual=" + bad +
            "\n"
            "  updates  Data/../../outside.txt  REFUSED  expected=ab  actual=unsafe-path\n"
            "Total checked: 7, needing update: 4\n");
}

TEST_F(UpdateCheck, EmptyListsAndAnEmptyServerVersion) {
    // Both lists are empty: gameFiles is given an empty array, and updates keeps its default.
    serve(json::array());
    const auto answer = check();
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, up_to_date);
    EXPECT_EQ(log_without_time(), "HEADER\nTotal checked: 0, needing update: 0\n");
    EXPECT_EQ(read("version-cache.txt"), "2.0");

    // An empty server version is cached as an empty file, which never allows the shortcut.
    version_ = "";
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const auto again = check();
        ASSERT_TRUE(again) << again.error();
        EXPECT_EQ(*again, up_to_date);
        EXPECT_TRUE(exists("version-cache.txt"));
        EXPECT_EQ(read("version-cache.txt"), "");
    }
    EXPECT_EQ(list_requests_, 3);
}

TEST_F(UpdateCheck, WithoutTheVersionDocumentNothingIsCached) {
    // Without a version document the check still verifies and logs, but it has nothing to cache.
    version_.reset();
    write("a.bin", "a");
    serve({entry("a.bin", digest_of("a"))});
    const auto answer = check();
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, up_to_date);
    EXPECT_FALSE(exists("version-cache.txt"));
    EXPECT_TRUE(exists("update-checked-files.log"));
}

TEST_F(UpdateCheck, FailuresBeforeTheVerificationAnswerTheirTextAndWriteNothing) {
    // The list's error text is passed on unchanged.
    write("version-cache.txt", "1.0");
    write("update-checked-files.log", "previous log");
    auto client = platform::HttpClient::create(std::chrono::seconds(30));
    ASSERT_TRUE(client);
    // The list is unset, so this direct fetch with the same settings fails with the 404 text that
    // the check should pass on.
    const auto direct = update::fetch_file_list(*client, context_.settings);
    ASSERT_FALSE(direct);
    const auto answer = check();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), direct.error());
    EXPECT_EQ(read("version-cache.txt"), "1.0");
    EXPECT_EQ(read("update-checked-files.log"), "previous log");

    // So is the launcher directory's.
    context_.launcher_dir = []() -> support::Result<std::filesystem::path> {
        return support::fail("Failed to find the launcher directory: test");
    };
    // The launcher directory is resolved before the version is fetched, so a failure here must
    // leave this count unchanged.
    const int requests = version_requests_;
    const auto no_dir = check();
    ASSERT_FALSE(no_dir);
    EXPECT_EQ(no_dir.error(), "Failed to find the launcher directory: test");
    EXPECT_EQ(version_requests_, requests);
}

// Folders at both state-file names make the log and cache writes fail. The null events pointer
// shows that the check runs without an event sink.
TEST_F(UpdateCheck, UnwritableLogAndCacheDoNotChangeTheAnswer) {
    std::filesystem::create_directories(dir() / "update-checked-files.log");
    std::filesystem::create_directories(dir() / "version-cache.txt");
    write("a.bin", "a");
    // The content "a" against the digest of "b" forces one entry to need an update.
    serve({entry("a.bin", digest_of("b"), 1)});
    context_.events = nullptr;
    const auto answer = check();
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, R"({"upToDate":false,"filesNeedingUpdate":1,"filesToDownload":[)"
                       R"({"path":"a.bin","source":"game-files","size":1}]})");

    // The earlier run cached nothing, so this check verifies again instead of taking the shortcut.
    serve({entry("a.bin", digest_of("a"), 1)});
    const auto clean = check();
    ASSERT_TRUE(clean) << clean.error();
    EXPECT_EQ(*clean, up_to_date);
}

TEST_F(UpdateCheck, ALogThatRefusesEveryWriteDoesNotChangeTheAnswer) {
    // RefusesAccess cannot be set up everywhere, so the test is skipped where the helper says it
    // is unavailable.
    if (const auto why = testing_support::RefusesAccess::why_unavailable())
        GTEST_SKIP() << *why;
    write("a.bin", "a");
    serve({entry("a.bin", digest_of("a"), 1)});
    context_.events = nullptr;
    const testing_support::RefusesAccess refusing(dir() / "update-checked-files.log");
    ASSERT_TRUE(refusing.made());
    const auto full = check();
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(*full, up_to_date);
}

TEST_F(UpdateCheck, SpecialFilesAtTheStateFilesAreSkippedNotWaitedOn) {
    if (const auto why = testing_support::why_no_fifos())
        GTEST_SKIP() << *why;
    write("a.bin", "a");
    serve({entry("a.bin", digest_of("a"), 1)});
    // Each state file is tried in turn as a FIFO. Opening one for reading or writing would block
    // with no peer, so the check must skip it, finish, and leave the FIFO in place.
    for (const char *name : {"update-checked-files.log", "version-cache.txt"}) {
        SCOPED_TRACE(name);
        // Both names are cleared on each pass, so only the current FIFO is present.
        std::filesystem::remove(dir() / "update-checked-files.log");
        std::filesystem::remove(dir() / "version-cache.txt");
        const auto fifo = dir() / name;
        ASSERT_TRUE(testing_support::make_fifo(fifo));
        // The answer starts as a failure, so a callback that never ran cannot pass for a success.
        support::Result<std::string> answer = support::fail("not run");
        ASSERT_TRUE(testing_support::ends_without_waiting_on({fifo}, [&] { answer = check(); }));
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(*answer, up_to_date);
        EXPECT_TRUE(std::filesystem::is_fifo(fifo));
        std::filesystem::remove(fifo);
    }
}

} // namespace
