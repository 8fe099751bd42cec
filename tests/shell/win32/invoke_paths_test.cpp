/*
 * Runs the tool's path commands through the Invoke fixture and checks each answer against the
 * Windows reading of paths, such as backslash separators, drive roots and a rooted path without a
 * drive being relative. Each case pairs a command name and its JSON arguments with the quoted
 * answer expected after "ok".
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/command_line.hpp"
#include "shell/invoke_harness.hpp"

// The tool's path operations answer as Windows reads paths: "\" separators, drive roots.
namespace {

using testing_support::Invoke;
using testing_support::quoted;
using testing_support::text;

TEST_F(Invoke, PathOperationsFollowTheWindowsRules) {
    // The appData case builds its expected answer from this variable, so the test cannot go on
    // without it.
    const auto roaming = platform::environment_variable("APPDATA");
    ASSERT_TRUE(roaming.has_value());
    // Relative resolve cases start from the fixture's folder, so x and y/ must give here\x\y, with
    // the trailing slash dropped.
    const std::string here = text(folder.path());
    struct Case {
        std::vector<std::string> args;
        std::string answer;
    } const cases[] = {
        {{"path.join", R"({"paths":["a","b/../c"]})"}, quoted("a\\c")},
        {{"path.resolve", R"({"paths":["x","y/"]})"}, quoted(here + "\\x\\y")},
        {{"path.resolve", R"({"paths":["x","D:\\y"]})"}, quoted("D:\\y")},
        {{"path.resolve_directory", R"({"directory":"appData","path":"notes.txt"})"},
         quoted(*roaming + "\\com.vantel.launcher\\notes.txt")},
        {{"path.dirname", R"({"path":"C:\\a\\b"})"}, quoted("C:\\a")},
        {{"path.dirname", R"({"path":"C:\\a"})"}, quoted("C:\\")},
        {{"path.basename", R"({"path":"C:\\a\\b.txt","ext":".txt"})"}, quoted("b")},
        {{"path.extname", R"({"path":"b.txt"})"}, quoted(".txt")},
        {{"path.normalize", R"({"path":"a//b/./"})"}, quoted("a\\b")},
        {{"path.is_absolute", R"({"path":"C:\\a"})"}, "true"},
        {{"path.is_absolute", R"({"path":"\\a"})"}, "false"},
        {{"path.is_absolute", R"({"path":"a"})"}, "false"},
    };
    for (const auto &c : cases) {
        // The JSON arguments label each failure, since several cases share a command name.
        SCOPED_TRACE(c.args[1]);
        const auto result = run(c.args);
        // A success prints "ok", the answer as JSON and a newline, and ends with status 0.
        EXPECT_EQ(result.out, "ok " + c.answer + "\n");
        EXPECT_EQ(result.status, 0);
    }
}

} // namespace
