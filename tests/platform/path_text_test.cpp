/*
 * Tests platform::path_from_utf8 and path_to_utf8. UTF-8 text must survive the round trip through
 * a path, including the empty string and a four-byte character. A non-ASCII name written through a
 * path must also be listed back by the file system as the same UTF-8.
 */
#include "platform/path_text.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

TEST(PathText, Utf8TextRoundTripsThroughAPath) {
    for (const std::string &text : {std::string(), std::string("Data/enUS/patch.MPQ"),
                                    std::string("Spiele \xC3\x9C"
                                                "bung \xE6\xB8\xB8\xE6\x88\x8F"),
                                    std::string("\xF0\x9F\x98\x80 emoji")}) {
        SCOPED_TRACE(text);
        const auto back = platform::path_to_utf8(platform::path_from_utf8(text));
        ASSERT_TRUE(back.has_value()) << back.error();
        EXPECT_EQ(*back, text);
    }
}

TEST(PathText, NonAsciiNamesReachTheFileSystemUnchanged) {
    testing_support::TempDir temp;
    const std::string name = "\xC3\x9C"
                             "bung \xE6\xB8\xB8\xE6\x88\x8F.txt";
    // The listing below must hold exactly this one entry, so the name reached the disk without any
    // change from the conversion.
    temp.write(platform::path_from_utf8(name), "content");
    std::vector<std::string> listed;
    for (const auto &entry : fs::directory_iterator(temp.path()))
        listed.push_back(platform::path_to_utf8(entry.path().filename()).value());
    EXPECT_EQ(listed, std::vector<std::string>{name});
    EXPECT_EQ(temp.read(platform::path_from_utf8(name)), "content");
}

} // namespace
