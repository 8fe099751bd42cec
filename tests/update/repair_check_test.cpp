/*
 * Tests update::repair_check against a loopback server that serves an encrypted list file, with
 * the launcher directory pointed at a temp folder. The fixture counts every request and seeds
 * version-cache.txt, so each test can see whether the repair reached the server and deleted the
 * cache. A run reads the "mode" argument, deletes the cache only if it is a regular file, fetches
 * the list and answers a JSON summary of the entries to download. It writes no checked-files log
 * and raises no events.
 */
#include "update/repair_check.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/encrypt.hpp"
#include "support/loopback_server.hpp"
#include "support/recording_events.hpp"
#include "support/temp_dir.hpp"
#include "update/verify_file.hpp"

namespace {

using nlohmann::json;

class RepairCheck : public ::testing::Test {
protected:
    testing_support::TempDir temp;
    testing_support::LoopbackServer server;
    testing_support::RecordingEvents events;
    support::CommandContext context;
    // Counts requests to any route, including those answered with 404. This lets a test show that
    // a refused call never reached the server.
    int requests = 0;

    void SetUp() override {
        context.settings.document_key = std::string(testing_support::test_key);
        context.events = &events;
        // launcher_dir is a callable so that a test can replace it with one that fails, as
        // Failures does.
        context.launcher_dir = [this]() -> support::Result<std::filesystem::path> {
            return temp.path();
        };
        server.server().set_pre_routing_handler(
            [this](const httplib::Request &, httplib::Response &) {
                ++requests;
                // Returning Unhandled lets routing go on to the registered handlers after the
                // count is taken.
                return httplib::Server::HandlerResponse::Unhandled;
            });
        // Seeded in every test, so each one starts with a cache whose deletion can be observed.
        temp.write("version-cache.txt", "7.0");
    }

    void serve_list(const json &list) {
        const auto body = testing_support::encrypt_document(list.dump(), testing_support::test_key);
        // The handler outlives this call, so the encrypted body is captured by value.
        server.server().Get("/listfile.bf",
                            [body](const httplib::Request &, httplib::Response &res) {
                                res.set_content(body, "application/octet-stream");
                            });
    }

    void start() {
        server.start();
        // The base URL is read from the server after it starts, so the settings point at the
        // running instance.
        context.settings.distribution_base_url = server.url();
    }

    static json entry(const std::string &path, std::uint64_t size, const std::string &hash) {
        return {{"name", "n"},     {"path", path}, {"size", size},
                {"modified", "m"}, {"hash", hash}, {"fileType", "t"}};
    }

    // The digest of a local file, as the verification computes it.
    std::string digest_of(const std::string &relative) const {
        // An empty FileEntry carries no expected hash, so only actual is used here. It is the same
        // digest the repair compares against.
        return update::verify_file(temp / relative, distribution::FileEntry{}).actual;
    }

    support::Result<std::string> repair(const json &args) {
        return update::repair_check(args, context);
    }
};

// Full mode lists every safe entry, intact or not, in list order with game files before updates;
// quick mode lists only entries whose file is missing or does not match. The refused entries
// "..\\evil.bin" and "x/../../y" are dropped in both modes, and "\\\\b.bin" and "/Data/a.bin" come
// out normalised. Only the exact text "full" selects full mode, so "Full", " full" and "" all fall
// back to quick. An array argument supplies the mode by position.
TEST_F(RepairCheck, FullAndQuickSchedules) {
    temp.write("Data/a.bin", "intact content");
    temp.write("c.bin", "stale content");
    const auto good = digest_of("Data/a.bin");
    serve_list({{"gameFiles",
                 {entry("Data\\a.bin", 14, good), entry("\\\\b.bin", 99, "00000000"),
                  entry("..\\evil.bin", 1, "00000000"), entry("c.bin", 5, "0000000X")}},
                {"updates", {entry("/Data/a.bin", 14, good), entry("x/../../y", 1, "0")}}});
    start();

    struct Case {
        json args;
        json files;
    };
    const json quick_files =
        json::array({{{"path", "b.bin"}, {"source", "game-files"}, {"size", 99}},
                     {{"path", "c.bin"}, {"source", "game-files"}, {"size", 5}}});
    const Case cases[] = {
        {{{"mode", "full"}},
         json::array({{{"path", "Data/a.bin"}, {"source", "game-files"}, {"size", 14}},
                      {{"path", "b.bin"}, {"source", "game-files"}, {"size", 99}},
                      {{"path", "c.bin"}, {"source", "game-files"}, {"size", 5}},
                      {{"path", "Data/a.bin"}, {"source", "updates"}, {"size", 14}}})},
        {json::array({"full"}),
         json::array({{{"path", "Data/a.bin"}, {"source", "game-files"}, {"size", 14}},
                      {{"path", "b.bin"}, {"source", "game-files"}, {"size", 99}},
                      {{"path", "c.bin"}, {"source", "game-files"}, {"size", 5}},
                      {{"path", "Data/a.bin"}, {"source", "updates"}, {"size", 14}}})},
        {{{"mode", "quick"}}, quick_files},
        {{{"mode", "Full"}}, quick_files},
        {{{"mode", " full"}}, quick_files},
        {{{"mode", ""}}, quick_files},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.dump());
        // The cache is rewritten before each case, so every run can be shown to delete it.
        temp.write("version-cache.txt", "7.0");
        const auto answer = repair(c.args);
        ASSERT_TRUE(answer.has_value()) << answer.error();
        const auto result = json::parse(*answer);
        EXPECT_EQ(result["filesToDownload"], c.files);
        // filesNeedingUpdate is the length of the download list, so in full mode it counts intact
        // files too.
        EXPECT_EQ(result["filesNeedingUpdate"], c.files.size());
        EXPECT_EQ(result["upToDate"], false);
        EXPECT_FALSE(std::filesystem::exists(temp / "version-cache.txt"));
    }
    // The refused entry must not have produced a file above the temp folder.
    EXPECT_FALSE(std::filesystem::exists(temp.path().parent_path() / "evil.bin"));
    // Unlike the update check, the repair leaves no log and raises no events.
    EXPECT_FALSE(std::filesystem::exists(temp / "update-checked-files.log"));
    EXPECT_TRUE(events.events().empty());
}

TEST_F(RepairCheck, IntactFilesAndEmptyListsAreUpToDate) {
    temp.write("a.bin", "x");
    serve_list(
        {{"gameFiles", {entry("a.bin", 1, digest_of("a.bin"))}}, {"updates", json::array()}});
    start();
    const auto quick = repair({{"mode", "quick"}});
    ASSERT_TRUE(quick.has_value()) << quick.error();
    EXPECT_EQ(json::parse(*quick),
              json::parse(R"({"upToDate":true,"filesNeedingUpdate":0,"filesToDownload":[]})"));
    EXPECT_FALSE(std::filesystem::exists(temp / "version-cache.txt"));

    // Without a cache to delete the repair runs all the same.
    const auto again = repair({{"mode", "quick"}});
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(*again, *quick);
}

TEST_F(RepairCheck, Failures) {
    start(); // no list on the server
    // Keys are matched by case, so "Mode" is invalid. That error is answered before the cache is
    // touched or any request is made.
    const auto invalid = repair({{"Mode", "full"}});
    ASSERT_FALSE(invalid.has_value());
    EXPECT_EQ(invalid.error(),
              "invalid args `args` for command `repair_check`: missing field `mode`");
    EXPECT_TRUE(
        std::filesystem::exists(temp / "version-cache.txt")); // a refused call deletes nothing
    EXPECT_EQ(requests, 0);

    // The list fetch fails only after the cache has been deleted, so the cache is gone even though
    // the call failed.
    const auto not_found = repair({{"mode", "full"}});
    ASSERT_FALSE(not_found.has_value());
    EXPECT_EQ(not_found.error(), "Listfile request failed with status: 404 Not Found");
    EXPECT_FALSE(std::filesystem::exists(temp / "version-cache.txt"));

    context.launcher_dir = []() -> support::Result<std::filesystem::path> {
        return support::fail("no dir");
    };
    // The launcher directory's error text is passed on unchanged.
    const auto no_dir = repair({{"mode", "full"}});
    ASSERT_FALSE(no_dir.has_value());
    EXPECT_EQ(no_dir.error(), "no dir");
}

// Only a regular file at the cache name is deleted. A folder of that name survives, and the repair
// still succeeds.
TEST_F(RepairCheck, DeletesTheVersionCacheFileButNeverAFolderOfThatName) {
    serve_list({{"gameFiles", json::array()}, {"updates", json::array()}});
    start();
    std::filesystem::remove(temp / "version-cache.txt");
    std::filesystem::create_directory(temp / "version-cache.txt");
    const auto answer = repair({{"mode", "full"}});
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_TRUE(std::filesystem::is_directory(temp / "version-cache.txt"));
}

} // namespace
