/*
 * Tests update::verify_file's digest and its handling of the expected text. actual is the XXH32 of
 * the whole file as eight lowercase hex digits, correct across read-buffer boundaries. The entry's
 * hash is lower-cased and trimmed of ASCII and Unicode white space, then compared exactly with
 * actual.
 */
#include "update/verify_file.hpp"

#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"
#include "tests/update/verify_harness.hpp"

namespace {

using testing_support::digest_of;
using testing_support::entry_with_hash;
using testing_support::TempDir;

TEST(VerifyFile, MatchesTheXxHash32OfTheWholeContent) {
    TempDir dir;
    struct Case {
        const char *name;
        std::size_t size;
    } cases[] = {
        {"empty", 0},
        {"one byte", 1},
        {"one buffer", 65536},
        {"buffer plus one", 65537},
        {"several buffers", 3 * 65536 + 17},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string content(c.size, '\0');
        for (std::size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>(i * 31 + 7);
        const auto path = dir.write(c.name, content);
        const auto result = update::verify_file(path, entry_with_hash(digest_of(content)));
        EXPECT_FALSE(result.needs_update);
        EXPECT_EQ(result.actual, digest_of(content));
    }
    // The digest of zero bytes with seed 0 is a known constant.
    EXPECT_EQ(update::verify_file(dir / "empty", entry_with_hash("02cc5d05")).actual, "02cc5d05");
}

TEST(VerifyFile, ExpectedTextIsLowerCasedThenTrimmed) {
    TempDir dir;
    const std::string content = "some game data";
    const auto path = dir.write("data.bin", content);
    const std::string digest = digest_of(content);
    std::string upper = digest;
    for (auto &ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::string unpadded = digest;
    // Dropping the first digit leaves seven digits, so only the full eight-digit text may match.
    unpadded.erase(0, 1);
    struct Case {
        std::string hash;
        bool matches;
    } cases[] = {
        {digest, true},
        {upper, true},
        {"  " + digest + "\r\n", true},
        {"\xC2\xA0" + upper + "\xE3\x80\x80", true}, // Unicode white space
        {"0x" + digest, false},
        {digest + "0", false},
        {unpadded, false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hash);
        const auto result = update::verify_file(path, entry_with_hash(c.hash));
        EXPECT_EQ(result.needs_update, !c.matches);
        // The expected hash decides only needs_update; actual is always the file's own digest.
        EXPECT_EQ(result.actual, digest);
    }
    // The normalisation is also callable on its own, and it gives the same lower-cased, trimmed
    // text.
    EXPECT_EQ(update::expected_hash_text(" \tABCDEF01\n"), "abcdef01");
}

} // namespace
