#include "update/verify_file.hpp"

#include <cctype>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <xxhash.h>

#include "tests/support/temp_dir.hpp"

namespace {

using testing_support::TempDir;

std::string digest_of(const std::string &content) {
    return fmt::format("{:08x}", XXH32(content.data(), content.size(), 0));
}

distribution::FileEntry entry_with_hash(std::string hash) {
    distribution::FileEntry entry;
    entry.name = "ignored";
    entry.size = 12345; // size and time play no part
    entry.modified = "never";
    entry.hash = std::move(hash);
    return entry;
}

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

    // A file whose attributes give a length other than its content's (procfs says 0) is still
    // read to its end.
    std::ifstream version_file("/proc/version", std::ios::binary);
    const std::string version_text{std::istreambuf_iterator<char>(version_file), {}};
    ASSERT_FALSE(version_text.empty());
    std::filesystem::create_symlink("/proc/version", dir / "proc-version");
    EXPECT_EQ(update::verify_file(dir / "proc-version", entry_with_hash("")).actual,
              digest_of(version_text));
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
        EXPECT_EQ(result.actual, digest);
    }
    EXPECT_EQ(update::expected_hash_text(" \tABCDEF01\n"), "abcdef01");
}

TEST(VerifyFile, WhatCannotBeHashedIsMissingOrError) {
    TempDir dir;
    dir.write("folder/inside.txt", "x");
    const auto target = dir.write("target.bin", "linked content");
    std::filesystem::create_symlink(target, dir / "link.bin");
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const auto locked = dir.write("locked.bin", "secret");
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    const bool root = ::geteuid() == 0; // root opens any file

    // A link is followed to its file.
    const auto linked =
        update::verify_file(dir / "link.bin", entry_with_hash(digest_of("linked content")));
    EXPECT_FALSE(linked.needs_update);

    struct Case {
        const char *path;
        const char *actual;
    } cases[] = {
        {"absent.bin", "missing"}, {"folder", "missing"}, {"folder/inside.txt/below", "missing"},
        {"dangling", "missing"},   {"fifo", "missing"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const auto result = update::verify_file(dir / c.path, entry_with_hash("02cc5d05"));
        EXPECT_TRUE(result.needs_update);
        EXPECT_EQ(result.actual, c.actual);
    }
    // A regular file whose read fails: the kernel refuses reads of unmapped memory.
    std::filesystem::create_symlink("/proc/self/mem", dir / "unreadable");
    const auto unreadable = update::verify_file(dir / "unreadable", entry_with_hash("02cc5d05"));
    EXPECT_TRUE(unreadable.needs_update);
    EXPECT_EQ(unreadable.actual, "error");

    if (!root) {
        const auto result = update::verify_file(locked, entry_with_hash(digest_of("secret")));
        EXPECT_TRUE(result.needs_update);
        EXPECT_EQ(result.actual, "error");
    }
}

} // namespace
