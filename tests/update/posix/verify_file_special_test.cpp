/*
 * Tests update::verify_file on file kinds that only POSIX systems have. Symbolic links are
 * followed to their target. For a readable regular file, actual is the digest of all its content.
 * Anything at the path that is not a regular file gives "missing": nothing at all, a folder, a
 * path below a file, a dangling link or a FIFO. A regular file that cannot be opened or read gives
 * "error". Every case that does not yield a digest sets needs_update.
 */
#include "update/verify_file.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"
#include "tests/update/verify_harness.hpp"

// What only this system's files can show: links, FIFOs, procfs, permission bits.
namespace {

using testing_support::digest_of;
using testing_support::entry_with_hash;
using testing_support::TempDir;

TEST(VerifyFile, AFileIsReadToItsEndWhateverItsAttributesSay) {
    TempDir dir;
    // procfs gives a length of 0 for a file with content.
    std::ifstream version_file("/proc/version", std::ios::binary);
    // The non-empty assertion makes the comparison mean something: a verifier that trusted the
    // reported length of 0 would hash nothing and give the empty-content digest instead.
    const std::string version_text{std::istreambuf_iterator<char>(version_file), {}};
    ASSERT_FALSE(version_text.empty());
    std::filesystem::create_symlink("/proc/version", dir / "proc-version");
    EXPECT_EQ(update::verify_file(dir / "proc-version", entry_with_hash("")).actual,
              digest_of(version_text));
}

TEST(VerifyFile, WhatCannotBeHashedIsMissingOrError) {
    TempDir dir;
    dir.write("folder/inside.txt", "x");
    const auto target = dir.write("target.bin", "linked content");
    std::filesystem::create_symlink(target, dir / "link.bin");
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
    // The FIFO has no writer, so a verifier that tried to read it would block. The expected
    // "missing" shows that it is treated as absent and not read.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const auto locked = dir.write("locked.bin", "secret");
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    // root ignores permission bits, so the locked-file case is checked only when the test runs as
    // another user.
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
        // The expected value is the digest of empty content, so a path that was wrongly read as
        // empty would match, and the needs_update check would catch it.
        const auto result = update::verify_file(dir / c.path, entry_with_hash("02cc5d05"));
        EXPECT_TRUE(result.needs_update);
        EXPECT_EQ(result.actual, c.actual);
    }
    // A regular file whose read fails: the kernel refuses reads of unmapped memory.
    std::filesystem::create_symlink("/proc/self/mem", dir / "unreadable");
    // The link target is a regular file that opens but fails on read, which yields "error" and not
    // "missing".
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
