#include "platform/file.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/host.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

std::string read(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(StagedFiles, ACommittedFileTakesItsTargetsPlaceAndADroppedOneLeavesIt) {
    testing_support::TempDir dir;
    const auto kept = dir.write("kept.bin", "old");
    auto committed = platform::StagedFile::create(kept, {});
    ASSERT_TRUE(committed.has_value()) << committed.error();
    ASSERT_TRUE(committed->write(std::string_view("new\r\n\x1a")));
    ASSERT_TRUE(committed->sync());
    ASSERT_TRUE(committed->replace_target());
    EXPECT_FALSE(std::filesystem::exists(committed->path()));
    EXPECT_EQ(read(kept), "new\r\n\x1a"); // bytes as written: no text mode anywhere

    const auto target = dir.write("target.bin", "GOOD");
    std::filesystem::path staged;
    {
        auto dropped = platform::StagedFile::create(target, {});
        ASSERT_TRUE(dropped.has_value()) << dropped.error();
        ASSERT_TRUE(dropped->write(std::string_view("partial")));
        staged = dropped->path();
        EXPECT_TRUE(std::filesystem::exists(staged));
    }
    EXPECT_FALSE(std::filesystem::exists(staged));
    EXPECT_EQ(read(target), "GOOD");
}

TEST(StagedFiles, ATargetThatNamesAFolderFailsAsAFolderWould) {
    testing_support::TempDir dir;
    for (const auto &target : {dir.path() / "Data" / "", dir.path() / "."}) {
        SCOPED_TRACE(target.string());
        const auto made = platform::StagedFile::create(target, {});
        ASSERT_FALSE(made.has_value());
        EXPECT_EQ(made.error(), testing_support::file_failure_text(
                                    testing_support::FileFailure::folder_in_the_way));
    }
}

} // namespace
