/*
 * Tests the helpers that turn a path from the list into the forms the updater uses.
 * normalize_listed_path turns backslashes into forward slashes and strips every leading separator,
 * but leaves dots, doubled slashes, case and trailing slashes alone. is_listed_path_refused
 * rejects drive prefixes, rooted and UNC forms, any ".." component and embedded NUL bytes.
 * server_path gives the request form, and local_path joins the path under a base folder.
 */
#include "update/listed_path.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(ListedPath, NormalisesSeparatorsOnly) {
    struct Case {
        const char *path;
        const char *listed;
    } cases[] = {
        {"Data\\enUS\\patch.MPQ", "Data/enUS/patch.MPQ"},
        {"\\Wow.exe", "Wow.exe"},
        {"///a//b/./c/", "a//b/./c/"},
        {"\\/\\/", ""},
        {"Mixed/Case\\File.TXT", "Mixed/Case/File.TXT"},
        {"", ""},
    };
    for (const auto &row : cases) {
        // SCOPED_TRACE puts the input into any failure message, so a failing row can be told apart
        // from the others.
        SCOPED_TRACE(row.path);
        EXPECT_EQ(update::normalize_listed_path(row.path), row.listed);
    }
}

// Refusal works on whole components, so "a..b" and "..." pass because no component is exactly
// "..". "dir/C:x" passes because a drive prefix counts only at the start. "a/.." is refused even
// though it never climbs above its start.
TEST(ListedPath, RefusesPrefixesRootsAndParents) {
    struct Case {
        std::string path;
        bool refused;
    } cases[] = {
        {"Wow.exe", false},
        {"Data/./enUS/file", false},
        {"a..b/..c/d..", false},
        {"...", false},
        {"dir/C:x", false},
        {"", false},
        {"C:Windows", true},
        {"c:/Windows", true},
        {"Z:\\", true},
        {"/etc/passwd", true},
        {"\\Windows", true},
        {"\\\\server\\share\\f", true},
        {"//server/share", true},
        {"\\\\?\\C:\\f", true},
        {"..", true},
        {"../x", true},
        {"a/../../x", true},
        {"a\\..\\..\\x", true},
        {"a/..", true},
        {std::string("a\0/b", 4), true},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(update::is_listed_path_refused(row.path), row.refused);
    }
    // Refusal holds for what the checks join: the normalised path.
    EXPECT_TRUE(update::is_listed_path_refused(update::normalize_listed_path("\\..\\Wow.exe")));
    // Normalising "\\\\server\\share" strips its leading separators to give "server/share", an
    // ordinary relative path, so it passes; only the raw UNC form is refused.
    EXPECT_FALSE(
        update::is_listed_path_refused(update::normalize_listed_path("\\\\server\\share")));
}

// What the download engine asks of the path as the page sent it.
TEST(ListedPath, RefusesUnsafePathsAsSent) {
    struct Case {
        const char *path;
        bool unsafe;
    };
    // These rows run on the raw text, so the rooted, backslash and UNC forms are refused here
    // without any normalising step.
    const Case cases[] = {
        {"Data\\enUS\\patch.MPQ", false},
        {"Data/./x.bin", false},
        {"a..b/c..", false},
        {"/etc/passwd", true},
        {"\\Windows\\x", true},
        {"\\\\server\\share\\x", true},
        {"//server/share/x", true},
        {"C:\\x", true},
        {"c:x", true},
        {"..\\x", true},
        {"a/../../x", true},
        {"a\\..", true},
        // Forms that name a folder are left to the request or the file creation.
        {"", false},
        {"Data\\", false},
        {"Data/.", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(update::is_listed_path_refused(c.path), c.unsafe);
    }
}

TEST(ListedPath, ServerAndLocalForms) {
    struct Case {
        const char *path;
        const char *server;
        const char *local;
    } const cases[] = {
        {"Data\\enUS\\patch.MPQ", "Data/enUS/patch.MPQ", "/games/q/Data/enUS/patch.MPQ"},
        {"My File.txt", "My File.txt", "/games/q/My File.txt"},
        {"a//b/./c", "a//b/./c", "/games/q/a//b/./c"},
        {"Data\\", "Data/", "/games/q/Data/"},
    };
    // server_path only swaps separators, and local_path joins the text as given, so "a//b/./c"
    // keeps its doubled slash and its dot in both forms.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(update::server_path(c.path), c.server);
        // Compared as paths: either separator is one where the system reads both.
        EXPECT_EQ(update::local_path("/games/q", c.path), std::filesystem::path(c.local));
    }
}

} // namespace
