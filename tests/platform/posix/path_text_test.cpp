/*
 * Checks that converting a POSIX path whose bytes are not valid UTF-8 fails, and that the failure
 * reads "Invalid path".
 */
#include "platform/path_text.hpp"

#include <gtest/gtest.h>

namespace {

TEST(PosixPathText, BytesThatAreNotUtf8AreAnInvalidPath) {
    for (const char *bytes : {"bad\xff\xfe", "\xc3", "\xed\xa0\x80"}) {
        const auto text = platform::path_to_utf8(std::filesystem::path(bytes));
        ASSERT_FALSE(text.has_value());
        EXPECT_EQ(text.error(), "Invalid path");
    }
}

} // namespace
