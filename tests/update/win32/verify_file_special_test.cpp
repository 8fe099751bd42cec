/*
 * Checks, on Windows, how update::verify_file reports what it cannot hash. Absent paths, folders,
 * paths that run through a file and device names all come back as "missing". A file that another
 * handle holds with no sharing, or one with a locked range past its first buffer, comes back as
 * "error". Every case must also ask for an update.
 */
#include "update/verify_file.hpp"

#include <windows.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/host.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/update/verify_harness.hpp"

// What only this system's files can show: devices, sharing modes and locked ranges.
namespace {

using testing_support::digest_of;
using testing_support::entry_with_hash;
using testing_support::TempDir;

// Deleter that lets std::unique_ptr close a Win32 handle, so the exclusive handle below stays open
// exactly until the test returns.
struct HandleClose {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleClose>;

TEST(VerifyFile, WhatCannotBeHashedIsMissingOrError) {
    TempDir dir;
    dir.write("folder/inside.txt", "x");
    struct Case {
        std::filesystem::path path;
        const char *actual;
    } const cases[] = {
        {dir / "absent.bin", "missing"},
        {dir / "folder", "missing"},
        {dir / "folder/inside.txt/below", "missing"},
        // A device opens, but is never read: a console would wait for input.
        {L"\\\\.\\NUL", "missing"},
        {dir / "NUL", "missing"},
        {dir / "folder" / "CON", "missing"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.string());
        // The expected hash plays no part here, since none of these paths is ever read.
        const auto result = update::verify_file(c.path, entry_with_hash("02cc5d05"));
        EXPECT_TRUE(result.needs_update);
        EXPECT_EQ(result.actual, c.actual);
    }
}

TEST(VerifyFile, AFileThatAnotherProgramKeepsToItselfIsAnError) {
    TempDir dir;
    const auto path = dir.write("in use.bin", "game data");
    // A share mode of 0 refuses every other open of the file while this handle lives, so
    // verify_file's own open fails.
    const Handle exclusive(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(exclusive.get(), INVALID_HANDLE_VALUE);
    const auto result = update::verify_file(path, entry_with_hash(digest_of("game data")));
    EXPECT_TRUE(result.needs_update);
    EXPECT_EQ(result.actual, "error");
}

TEST(VerifyFile, AReadThatFailsMidwayIsAnError) {
    if (const auto why = testing_support::RefusesAccess::why_unavailable())
        GTEST_SKIP() << *why;
    TempDir dir;
    // Three 65536-byte buffers, 196608 bytes in all, so a lock starting at 65536 leaves the first
    // read working.
    const std::string content(3 * 65536, 'x');
    const auto path = dir.write("locked range.bin", content);
    {
        // All from the second buffer on is locked: the open works, that read fails.
        const testing_support::RefusesAccess locked(path, 65536);
        ASSERT_TRUE(locked.made());
        const auto result = update::verify_file(path, entry_with_hash(digest_of(content)));
        EXPECT_TRUE(result.needs_update);
        EXPECT_EQ(result.actual, "error");
    }
    // Unlocked, the same file hashes.
    EXPECT_FALSE(update::verify_file(path, entry_with_hash(digest_of(content))).needs_update);
}

} // namespace
