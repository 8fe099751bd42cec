/*
 * Tests read_version_cache and write_version_cache on version-cache.txt in a given folder. Reading
 * yields the trimmed text, or nothing when the file is absent, is a folder, is blank or is not
 * valid UTF-8. Writing replaces the whole content with the trimmed text, and a failure reports
 * "Failed to write version cache: " followed by the cause.
 */
#include "update/version_cache.hpp"

#include <gtest/gtest.h>

#include "tests/support/host.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using testing_support::TempDir;

TEST(VersionCache, ReadsTrimmedTextOrAbsent) {
    struct Case {
        const char *name;
        std::string content;
        std::optional<std::string> expected;
    } cases[] = {
        {"plain", "1.2.3", "1.2.3"},
        {"line break after", "1.2.3\n", "1.2.3"},
        {"blanks around", " \t 7 \r\n", "7"},
        {"only white space", " \n\r\n\t", std::nullopt},
        {"empty", "", std::nullopt},
        {"not UTF-8", "1.2\xFF", std::nullopt},
        {"UTF-8 text", "v\xC3\xA9", "v\xC3\xA9"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case keeps one case's file from leaking into the next.
        TempDir dir;
        dir.write("version-cache.txt", c.content);
        EXPECT_EQ(update::read_version_cache(dir.path()), c.expected);
    }
    TempDir none;
    EXPECT_EQ(update::read_version_cache(none.path()), std::nullopt);
    // A folder at the cache name reads as absent rather than as an error.
    std::filesystem::create_directory(none / "version-cache.txt");
    EXPECT_EQ(update::read_version_cache(none.path()), std::nullopt);
}

TEST(VersionCache, WritesTheTrimmedTextAsTheWholeContent) {
    TempDir dir;
    // The longer previous content shows that a write truncates instead of overwriting in place.
    dir.write("version-cache.txt", "a much longer previous version text\n");
    ASSERT_TRUE(update::write_version_cache(dir.path(), "  42 \n"));
    EXPECT_EQ(dir.read("version-cache.txt"), "42");
    EXPECT_EQ(update::read_version_cache(dir.path()), "42");

    // Blank text still succeeds and leaves an empty file, which then reads back as absent.
    ASSERT_TRUE(update::write_version_cache(dir.path(), " \t\n"));
    EXPECT_TRUE(std::filesystem::exists(dir / "version-cache.txt"));
    EXPECT_EQ(dir.read("version-cache.txt"), "");
    EXPECT_EQ(update::read_version_cache(dir.path()), std::nullopt);
}

TEST(VersionCache, WriteFailureNamesTheStepAndTheCause) {
    TempDir dir;
    std::filesystem::create_directory(dir / "version-cache.txt");
    const auto written = update::write_version_cache(dir.path(), "1");
    ASSERT_FALSE(written);
    // file_failure_text supplies each system's own cause text, so the expected message holds on
    // every platform.
    EXPECT_EQ(written.error(), "Failed to write version cache: " +
                                   testing_support::file_failure_text(
                                       testing_support::FileFailure::folder_in_the_way));

    // A missing parent folder is not created, so the write fails with the no-such-folder cause.
    const auto nowhere = update::write_version_cache(dir / "no" / "such", "1");
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error(),
              "Failed to write version cache: " +
                  testing_support::file_failure_text(testing_support::FileFailure::no_such_folder));
}

} // namespace
