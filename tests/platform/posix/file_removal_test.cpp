#include "platform/file.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace {

std::string read(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What an end of the process that does not wait for its tasks relies on.
TEST(StagedFiles, AnEarlyEndRemovesTheFilesInHandAndNothingElse) {
    testing_support::TempDir dir;
    const auto kept = dir.write("kept.bin", "old");
    auto committed = platform::StagedFile::create(kept, {});
    ASSERT_TRUE(committed.has_value()) << committed.error();
    ASSERT_TRUE(committed->write(std::string_view("new")));
    ASSERT_TRUE(committed->sync());
    ASSERT_TRUE(committed->replace_target());

    const auto target = dir.write("target.bin", "GOOD");
    // Held past the inner scope, since the file tests show that a StagedFile dropped by its
    // destructor removes its own file. Without this, the check would not show what
    // remove_staged_files does.
    std::optional<platform::StagedFile> in_hand;
    {
        auto made = platform::StagedFile::create(target, {});
        ASSERT_TRUE(made.has_value()) << made.error();
        in_hand.emplace(std::move(*made)); // moved, and still known
    }
    ASSERT_TRUE(in_hand->write(std::string_view("partial")));
    const auto staged = in_hand->path();
    ASSERT_TRUE(std::filesystem::exists(staged));

    // Called while in_hand is still alive, as at an end of the process that skips destructors.
    platform::remove_staged_files();
    EXPECT_FALSE(std::filesystem::exists(staged));
    EXPECT_EQ(read(target), "GOOD");
    // The committed file is no longer staged, so the removal leaves the content that replaced its
    // target.
    EXPECT_EQ(read(kept), "new");
}

} // namespace
