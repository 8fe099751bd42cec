#include "platform/file.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// A staged name is ".", the name, ".", sixteen lower-case hex digits and ".part", and reads back
// as its name; two are never the same.
TEST(StagedFiles, TheirNamesHaveTheOneShapeAndReadBack) {
    for (const std::string &name : {std::string("a"), std::string("patch.MPQ"),
                                    std::string("\xC3\xA9t\xC3\xA9 .txt"), std::string(200, 'n')}) {
        SCOPED_TRACE(name);
        const auto staged = platform::staged_file_name(name);
        ASSERT_EQ(staged.size(), name.size() + 23);
        EXPECT_EQ(staged.substr(0, name.size() + 2), "." + name + ".");
        EXPECT_EQ(staged.substr(staged.size() - 5), ".part");
        for (const char c : staged.substr(name.size() + 2, 16))
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << staged;
        EXPECT_EQ(platform::staged_name_part(staged), name);
        EXPECT_NE(platform::staged_file_name(name), staged);
    }
}

} // namespace

namespace {

// Lines of many lengths, more of them than are handed to the system at once.
std::vector<std::string> varied_lines(int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        const std::size_t length = i % 97 == 0 ? 5000 : 1 + (i * 37) % 300;
        std::string line(length - 1, static_cast<char>('a' + i % 26));
        line += '\n';
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string joined(const std::vector<std::string> &lines) {
    std::string all;
    for (const auto &line : lines)
        all += line;
    return all;
}

// Writes the lines through a line file and closes it; false when it cannot be created.
bool write_lines(const std::filesystem::path &path, const std::vector<std::string> &lines) {
    auto file = platform::LineFile::create(path);
    if (!file)
        return false;
    for (const auto &line : lines)
        file->write_line(line);
    file->close();
    return true;
}

TEST(LineFile, WritesEveryLineInOrderAndTruncatesWhatWasThere) {
    testing_support::TempDir dir;
    const auto path = dir.write("log.txt", std::string(300000, 'x'));
    const auto lines = varied_lines(1000);
    ASSERT_TRUE(write_lines(path, lines));
    EXPECT_EQ(read(path), joined(lines));

    // Dropped without close: what it held is written all the same.
    {
        auto file = platform::LineFile::create(path);
        ASSERT_TRUE(file.has_value()) << file.error();
        file->write_line("one\n");
        file->write_line("two\n");
    }
    EXPECT_EQ(read(path), "one\ntwo\n");

    std::filesystem::create_directory(dir / "folder");
    EXPECT_FALSE(platform::LineFile::create(dir / "folder").has_value());
}

// Past the limit every write fails: the lines before it stay whole, the one across it keeps its
// start, and the run of failures ends without a hang.
TEST(LineFile, FailedWritesLoseTheirLinesAndNothingBefore) {
    if (const auto why = testing_support::FileSizeLimit::why_unavailable())
        GTEST_SKIP() << *why;
    testing_support::TempDir dir;
    const auto path = dir / "log.txt";
    const auto lines = varied_lines(600);
    const bool written = [&] {
        const testing_support::FileSizeLimit limit(20000);
        return write_lines(path, lines);
    }();
    ASSERT_TRUE(written);
    EXPECT_EQ(read(path), joined(lines).substr(0, 20000));
}

} // namespace
