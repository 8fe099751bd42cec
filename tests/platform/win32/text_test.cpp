#include "platform/win32/text.hpp"

#include <filesystem>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/executable_path.hpp"
#include "platform/path_text.hpp"
#include "tests/support/host.hpp"

namespace {

namespace fs = std::filesystem;
using platform::win32::narrow;
using platform::win32::os_error_text;
using platform::win32::widen;

TEST(Win32Text, Utf8AndUtf16RoundTrip) {
    struct Case {
        const char *name;
        std::string utf8;
        std::wstring utf16;
    } cases[] = {
        {"empty", "", L""},
        {"ascii", "C:\\Games\\Client", L"C:\\Games\\Client"},
        {"latin and han",
         "Spiele \xC3\x9C"
         "bung \xE6\xB8\xB8\xE6\x88\x8F",
         L"Spiele \u00dcbung \u6e38\u620f"},
        {"surrogate pair", "\xF0\x9F\x98\x80", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(widen(row.utf8), row.utf16);
        EXPECT_EQ(narrow(row.utf16), row.utf8);
        EXPECT_EQ(platform::path_to_utf8(fs::path(row.utf16)), row.utf8);
        EXPECT_EQ(platform::path_from_utf8(row.utf8).native(), row.utf16);
    }
}

TEST(Win32Text, ALoneSurrogateHasNoUtf8FormAndIsAnInvalidPath) {
    for (const std::wstring &lone :
         {std::wstring{L'a', wchar_t(0xD800), L'b'}, std::wstring{wchar_t(0xDC00)},
          std::wstring{L'x', wchar_t(0xDE00), wchar_t(0xD83D)}}) {
        EXPECT_EQ(narrow(lone), std::nullopt);
        const auto text = platform::path_to_utf8(fs::path(L"C:\\Games\\" + lone));
        ASSERT_FALSE(text.has_value());
        EXPECT_EQ(text.error(), "Invalid path");
    }
    // Text that is not UTF-8 becomes U+FFFD rather than something read in another code page.
    EXPECT_EQ(widen("a\xFF"
                    "b"),
              L"a\ufffdb");
}

TEST(Win32Text, SystemErrorTextsEndWithTheirNumberAndNoLineBreak) {
    const bool wine = testing_support::running_under_wine();
    struct Case {
        unsigned long code;
        const char *windows_text;
        const char *wine_text; // Wine words the system's messages differently
    } cases[] = {
        {2, "The system cannot find the file specified. (os error 2)",
         "File not found. (os error 2)"},
        {5, "Access is denied. (os error 5)", "Access denied. (os error 5)"},
        {193, "%1 is not a valid Win32 application. (os error 193)",
         "Bad EXE format for %1. (os error 193)"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(os_error_text(row.code), wine ? row.wine_text : row.windows_text);
    }
    EXPECT_EQ(os_error_text(0x20001234), "Unknown error (os error 536875572)");
}

TEST(Win32Paths, TheExecutableAndItsFolder) {
    const auto executable = platform::executable_path();
    ASSERT_TRUE(executable.has_value()) << executable.error();
    EXPECT_TRUE(executable->is_absolute());
    EXPECT_EQ(executable->filename(), "platform_tests.exe");
    EXPECT_TRUE(fs::is_regular_file(*executable));
    const auto resources = platform::resource_dir();
    ASSERT_TRUE(resources.has_value()) << resources.error();
    EXPECT_EQ(*resources, executable->parent_path());
}

// The path rules the launcher directory and the listed paths rely on, as Windows reads paths.
TEST(Win32Paths, ParentsRootsAndSeparators) {
    struct Parent {
        const wchar_t *path;
        const wchar_t *parent;
    } parents[] = {
        {L"C:\\Games\\Client\\Launcher.exe", L"C:\\Games\\Client"},
        {L"C:\\Launcher.exe", L"C:\\"},
        {L"C:\\", L"C:\\"}, // a root is its own parent: it has none of its own
    };
    for (const auto &row : parents) {
        SCOPED_TRACE(platform::path_to_utf8(row.path).value());
        EXPECT_EQ(fs::path(row.path).parent_path().native(), row.parent);
    }

    struct Rooted {
        const wchar_t *path;
        bool root_name;
        bool root_directory;
    } rooted[] = {
        {L"Data\\enUS\\patch.MPQ", false, false},
        {L"C:Data", true, false},
        {L"C:\\Data", true, true},
        {L"\\Data", false, true},
        {L"/Data", false, true},
        // This C++ library sees no root name in a network path: guards of listed paths must
        // test for such a prefix themselves.
        {L"\\\\server\\share\\x", false, true},
    };
    for (const auto &row : rooted) {
        SCOPED_TRACE(platform::path_to_utf8(row.path).value());
        EXPECT_EQ(fs::path(row.path).has_root_name(), row.root_name);
        EXPECT_EQ(fs::path(row.path).has_root_directory(), row.root_directory);
    }

    // Both separators count: a listed path joins the launcher directory unchanged.
    const fs::path joined = fs::path(L"C:\\Games") / L"Data/enUS\\patch.MPQ";
    EXPECT_EQ(std::distance(joined.begin(), joined.end()), 6); // C:, \, Games, Data, enUS, file
    EXPECT_EQ(joined.parent_path().filename(), L"enUS");
}

} // namespace
