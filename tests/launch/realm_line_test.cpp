/*
 * Tests the realm-line functions. format_realm_line builds the line for the two file styles,
 * replace_realm_line rewrites one line and reports a match through a flag, and write_realm_line
 * rewrites a whole file. The case table pins how write_realm_line treats line breaks and trailing
 * LFs, what counts as a realm line, and paths that are missing or are folders.
 */
#include "launch/realm_line.hpp"

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace {

using launch::RealmLineStyle;
using testing_support::TempDir;

// The config style puts the host in quotes after "SET realmList"; the realmlist style is lower
// case with no quotes.
const std::string config_line = "SET realmList \"logon.test\"";
const std::string realmlist_line = "set realmlist logon.test";

TEST(RealmLine, FormatsBothStyles) {
    EXPECT_EQ(launch::format_realm_line(RealmLineStyle::ConfigStyle, "logon.test"), config_line);
    EXPECT_EQ(launch::format_realm_line(RealmLineStyle::RealmlistStyle, "logon.test"),
              realmlist_line);
}

// A later non-matching line leaves the flag true, so only the caller clears it, and one flag can
// serve all of a file's lines. A matching line, blanks and all, is replaced whole by the given
// line.
TEST(RealmLine, FoundFlagIsOnlyEverSet) {
    bool found = false;
    EXPECT_EQ(launch::replace_realm_line("other", realmlist_line, found), "other");
    EXPECT_FALSE(found);
    EXPECT_EQ(launch::replace_realm_line(" set realmlist x ", realmlist_line, found),
              realmlist_line);
    EXPECT_TRUE(found);
    EXPECT_EQ(launch::replace_realm_line("other", realmlist_line, found), "other");
    EXPECT_TRUE(found);
}

// file: written with the case's before text; missing: nothing made, not even Data/enUS; folder: a
// directory stands at the file's path.
enum class Before { file, missing, folder };

struct Case {
    const char *name;
    RealmLineStyle style;
    Before setup;
    std::string before;
    std::optional<std::string> after; // nullopt: the path is still a folder
};

// By the table, CR LF becomes LF and every realm line is replaced in the file's own style,
// whichever style it had. Otherwise the line is appended, taking the place of a final empty line.
// One trailing LF of a run is dropped, so "set realmlist old\n\n\n" becomes R followed by "\n\n".
// The keyword matches regardless of ASCII case and needs a value after it, while
// "realmlistbackup", the no-break-space case and the non-ASCII-letter case do not match.
TEST(RealmLine, WritesClientFiles) {
    // Short names keep the expected strings in the table readable.
    const auto R = realmlist_line;
    const auto C = config_line;
    const Case cases[] = {
        {"CR LF breaks become LF, middle line replaced", RealmLineStyle::ConfigStyle, Before::file,
         "[a]\r\nSET realmList \"old.host\"\r\n  keep  \r\n", "[a]\n" + C + "\n  keep  \n"},
        {"CR LF without realm line", RealmLineStyle::RealmlistStyle, Before::file, "a\r\nb\r\n",
         "a\nb\n" + R + "\n"},
        {"two realm lines both replaced", RealmLineStyle::RealmlistStyle, Before::file,
         "set realmlist one\nx\nset realmlist two\n", R + "\nx\n" + R + "\n"},
        {"no final LF after a realm line", RealmLineStyle::RealmlistStyle, Before::file,
         "x\nset realmlist old", "x\n" + R},
        {"no final LF, line appended", RealmLineStyle::RealmlistStyle, Before::file, "x",
         "x\n" + R + "\n"},
        {"several final LFs lose one", RealmLineStyle::RealmlistStyle, Before::file,
         "set realmlist old\n\n\n", R + "\n\n"},
        {"several final LFs, appended line takes the empty one's place",
         RealmLineStyle::RealmlistStyle, Before::file, "x\n\n", "x\n" + R + "\n"},
        {"trailing CR of another line stays", RealmLineStyle::RealmlistStyle, Before::file, "x\r",
         "x\r\n" + R + "\n"},
        {"trailing CR of a realm line goes", RealmLineStyle::RealmlistStyle, Before::file,
         "set realmlist old\r", R},
        {"byte-order mark line is no realm line", RealmLineStyle::RealmlistStyle, Before::file,
         "\xEF\xBB\xBFset realmlist old\n", "\xEF\xBB\xBFset realmlist old\n" + R + "\n"},
        {"set realmlist alone", RealmLineStyle::RealmlistStyle, Before::file, "set realmlist\n",
         "set realmlist\n" + R + "\n"},
        {"set realmlist with only trailing blanks", RealmLineStyle::RealmlistStyle, Before::file,
         "set realmlist \t\n", "set realmlist \t\n" + R + "\n"},
        {"set realmlistbackup", RealmLineStyle::RealmlistStyle, Before::file,
         "set realmlistbackup other\n", "set realmlistbackup other\n" + R + "\n"},
        {"no-break space is no separator", RealmLineStyle::RealmlistStyle, Before::file,
         "set realmlist\xC2\xA0old\n", "set realmlist\xC2\xA0old\n" + R + "\n"},
        {"dotted capital I is no i", RealmLineStyle::RealmlistStyle, Before::file,
         "set realml\xC4\xB0st old\n", "set realml\xC4\xB0st old\n" + R + "\n"},
        {"config line in a realmlist file", RealmLineStyle::RealmlistStyle, Before::file,
         "SET realmList \"old.host\"\n", R + "\n"},
        {"realmlist line in a config file", RealmLineStyle::ConfigStyle, Before::file,
         "SET gxApi \"d3d9\"\nset realmlist old\nSET locale \"enUS\"",
         "SET gxApi \"d3d9\"\n" + C + "\nSET locale \"enUS\""},
        {"white space around", RealmLineStyle::RealmlistStyle, Before::file,
         "  SET REALMLIST\told.host \n", R + "\n"},
        {"Unicode white space around", RealmLineStyle::RealmlistStyle, Before::file,
         "\xE3\x80\x80\xC2\x85set realmlist old\xE2\x80\xA8\xC2\xA0\n", R + "\n"},
        {"empty file", RealmLineStyle::RealmlistStyle, Before::file, "", R + "\n"},
        {"file of one LF", RealmLineStyle::ConfigStyle, Before::file, "\n", C + "\n"},
        {"missing file and folder", RealmLineStyle::ConfigStyle, Before::missing, "", C + "\n"},
        {"invalid UTF-8 left untouched", RealmLineStyle::RealmlistStyle, Before::file,
         "set realmlist old\r\n\xFF\n", "set realmlist old\r\n\xFF\n"},
        {"folder in place of the file", RealmLineStyle::RealmlistStyle, Before::folder, "",
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto relative = std::filesystem::path("Data") / "enUS" / "realmlist.wtf";
        const auto path = dir / relative;
        if (c.setup == Before::file) {
            dir.write(relative, c.before);
        } else if (c.setup == Before::folder) {
            std::filesystem::create_directories(path);
        }

        // write_realm_line is judged only by what the path holds afterwards.
        launch::write_realm_line(path, c.style, "logon.test");

        // For the folder case, the folder must remain and stay empty: nothing is written inside
        // it.
        if (c.after) {
            ASSERT_TRUE(std::filesystem::is_regular_file(path));
            EXPECT_EQ(dir.read(relative), *c.after);
        } else {
            EXPECT_TRUE(std::filesystem::is_directory(path));
            EXPECT_TRUE(std::filesystem::is_empty(path));
        }
    }
}

} // namespace
