/*
 * Checks support::paths against Windows path rules, running each table of input and expected text
 * through expect_each.
 */
#include "support/paths.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

// The path texts as Windows writes them: "\" separators (either slash read), drive roots.
namespace {

namespace paths = support::paths;

struct Case {
    const char *path;
    const char *expected;
};

// Takes a plain function pointer, so only a function of exactly this signature, or a capture-free
// lambda, fits.
void expect_each(const std::vector<Case> &cases, std::string (*operation)(std::string_view)) {
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(operation(c.path), c.expected);
    }
}

TEST(Paths, Normalize) {
    // An empty path normalizes to "." and ".." past a drive root stays at the root. The
    // drive-relative C:a gets no separator after the colon.
    expect_each({{"", "."},
                 {"a/./b/../c", "a\\c"},
                 {"a\\b\\..", "a"},
                 {"a//b///", "a\\b"},
                 {"C:/", "C:\\"},
                 {"C:\\a\\..\\..", "C:\\"},
                 {"C:a\\.\\b", "C:a\\b"},
                 {"C:\\Spiele\\Zw\xc3\xb6lf T\xc3\xbcrme\\.\\Data",
                  "C:\\Spiele\\Zw\xc3\xb6lf T\xc3\xbcrme\\Data"}},
                paths::normalize);
}

TEST(Paths, DirnameBasenameExtname) {
    expect_each({{"C:\\a\\b\\c.txt", "C:\\a\\b"},
                 {"C:\\a\\b\\", "C:\\a"},
                 {"C:\\a", "C:\\"},
                 {"C:\\", "C:\\"},
                 {"a", "."},
                 {"", "."}},
                paths::dirname);
    expect_each({{"C:\\a\\b\\c.txt", "c.txt"}, {"C:/a/b/", "b"}, {"a", "a"}, {"C:\\", ""}},
                [](std::string_view path) { return paths::basename(path); });
    expect_each({{"C:\\a\\b.tar.gz", ".gz"}, {"C:\\a.b\\c", ""}}, paths::extname);
}

TEST(Paths, JoinAppendsEveryPartAndResolveStartsOverAtAnAbsoluteOne) {
    using Parts = std::vector<std::string>;
    EXPECT_EQ(paths::join({"C:\\a", "b", "..\\c"}), "C:\\a\\c");
    EXPECT_EQ(paths::join({"a", "\\b"}), "a\\b");
    EXPECT_EQ(paths::resolve(Parts{"a", "b"}, "C:\\home"), "C:\\home\\a\\b");
    // The absolute D:\x discards the base and the parts before it, and ..\y then leaves D:\y.
    EXPECT_EQ(paths::resolve(Parts{"a", "D:\\x", "..\\y"}, "C:\\home"), "D:\\y");
    // Going up past the drive root stops at the root.
    EXPECT_EQ(paths::resolve(Parts{"..\\..\\.."}, "C:\\home\\x"), "C:\\");
}

TEST(Paths, IsAbsolute) {
    EXPECT_TRUE(paths::is_absolute("C:\\a"));
    EXPECT_TRUE(paths::is_absolute("C:/"));
    EXPECT_FALSE(paths::is_absolute("\\a")); // the current drive's root: no drive named
    EXPECT_FALSE(paths::is_absolute("C:a"));
    EXPECT_FALSE(paths::is_absolute("a\\b"));
}

} // namespace
