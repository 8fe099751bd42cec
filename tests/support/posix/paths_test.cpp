/*
 * Checks support::paths on POSIX, where "/" is the only separator and there is one root. Each
 * table case pairs an input with the text the operation must return, and expect_each runs it and
 * labels any mismatch with the input. The cases pin edge behaviour: empty input normalises to ".",
 * ".." above the root is dropped, trailing separators are ignored, and resolve starts over at an
 * absolute part.
 */
#include "support/paths.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

// The path texts as this system writes them: "/" separators, one root.
namespace {

namespace paths = support::paths;

struct Case {
    const char *path;
    const char *expected;
};

void expect_each(const std::vector<Case> &cases, std::string (*operation)(std::string_view)) {
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(operation(c.path), c.expected);
    }
}

TEST(Paths, Normalize) {
    // A relative path keeps the leading .. it cannot collapse, while at the root .. stops, so
    // /../a gives /a and /a/b/../../.. gives /.
    expect_each({{"", "."},
                 {".", "."},
                 {"a/./b/../c", "a/c"},
                 {"a/b/..", "a"},
                 {"a/..", "."},
                 {"../a/", "../a"},
                 {"../../a", "../../a"},
                 {"a//b///", "a/b"},
                 {"/", "/"},
                 {"///", "/"},
                 {"/../a", "/a"},
                 {"/a/b/../../..", "/"},
                 {"/Spiele/Zwölf Türme/./Data", "/Spiele/Zwölf Türme/Data"}},
                paths::normalize);
}

TEST(Paths, DirnameBasenameExtname) {
    expect_each({{"/a/b/c.txt", "/a/b"},
                 {"/a/b/", "/a"},
                 {"/a//b", "/a"},
                 {"/a", "/"},
                 {"/", "/"},
                 {"//", "/"},
                 {"a", "."},
                 {"a/", "."},
                 {"", "."}},
                paths::dirname);
    // basename takes an optional ending as well, so a capture-less lambda fits it to expect_each's
    // one-argument pointer.
    expect_each(
        {{"/a/b/c.txt", "c.txt"}, {"/a/b/", "b"}, {"a", "a"}, {"/", ""}, {"", ""}, {"/a/..", ".."}},
        [](std::string_view path) { return paths::basename(path); });
    // Only the last dot of the last name counts; a name whose only dot comes first, or that is .
    // or .., has no extension.
    expect_each({{"index.coffee.md", ".md"},
                 {"/a/b/c.txt", ".txt"},
                 {"/a.b/c", ""},
                 {"file.", "."},
                 {".bashrc", ""},
                 {"..", ""},
                 {".", ""},
                 {"/a/b.tar.gz/", ".gz"},
                 {"", ""}},
                paths::extname);
}

TEST(Paths, BasenameWithoutItsEnding) {
    EXPECT_EQ(paths::basename("/a/b.html", ".html"), "b");
    // The ending is cut as plain text, so without its dot the dot stays.
    EXPECT_EQ(paths::basename("/a/b.html", "html"), "b.");
    EXPECT_EQ(paths::basename("/a/b.html", ".htm"), "b.html");
    EXPECT_EQ(paths::basename("/a/.html", ".html"), ".html"); // never the whole name
}

TEST(Paths, JoinAppendsEveryPartAndResolveStartsOverAtAnAbsoluteOne) {
    using Parts = std::vector<std::string>;
    EXPECT_EQ(paths::join({"a", "b", "../c"}), "a/c");
    EXPECT_EQ(paths::join({"/a", "", "b/"}), "/a/b");
    // join keeps an absolute later part as one more segment, unlike resolve below.
    EXPECT_EQ(paths::join({"a", "/b"}), "a/b");
    // No parts, or only empty ones, give ".".
    EXPECT_EQ(paths::join({}), ".");
    EXPECT_EQ(paths::join({"", ""}), ".");

    // The second argument is where resolving starts when no part is absolute.
    EXPECT_EQ(paths::resolve(Parts{"a", "b"}, "/home/x"), "/home/x/a/b");
    EXPECT_EQ(paths::resolve(Parts{"a", "/etc", "../tmp/"}, "/home/x"), "/tmp");
    EXPECT_EQ(paths::resolve(Parts{}, "/home/x/"), "/home/x");
    // Climbing past the root stops at /.
    EXPECT_EQ(paths::resolve(Parts{"../../../.."}, "/home/x"), "/");
}

TEST(Paths, IsAbsolute) {
    EXPECT_TRUE(paths::is_absolute("/a"));
    EXPECT_TRUE(paths::is_absolute("/"));
    EXPECT_FALSE(paths::is_absolute("a/b"));
    EXPECT_FALSE(paths::is_absolute("./a"));
    EXPECT_FALSE(paths::is_absolute(""));
}

} // namespace
