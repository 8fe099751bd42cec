/*
 * Runs the built tool as a separate program and checks the line it prints for path questions. The
 * fixture supplies the scratch folder, the tool's path and a run helper. One test starts the tool
 * through a symlink placed in another folder and expects the install folder to be the link's
 * folder. The other sends each path command with its JSON arguments and expects "ok " followed by
 * the answer and a newline.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/invoke_harness.hpp"
#include "support/host.hpp"

// The tool's answers where this system's path rules show: links, and the path operations.
namespace {

using testing_support::Invoke;
using testing_support::quoted;
using testing_support::run_program;

TEST_F(Invoke, ALinkInAnotherGameFolderWorksOnThatFolder) {
    const auto linked = folder / "Linked Game";
    std::filesystem::create_directories(linked);
    // The link lives in a different folder from the real tool, so the expected answer tells the
    // two readings apart: linked means the link was not followed.
    std::filesystem::create_symlink(tool, linked / "launcher-invoke");
    for (const auto &started_as :
         {(linked / "launcher-invoke").string(), std::string("./launcher-invoke")}) {
        SCOPED_TRACE(started_as);
        const auto result = run_program({started_as, "get_install_dir"}, linked);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "ok " + quoted(linked.string()) + "\n");
    }
}

// resolve with the relative x and y/ is resolved against the fixture folder, as the expected
// answer shows, and the trailing slash is dropped. normalize collapses a//b/./ to a/b. is_absolute
// answers a bare false rather than a quoted string.
TEST_F(Invoke, PathOperationsFollowThePosixRules) {
    const std::string data = (folder / "data").string();
    testing_support::Environment environment;
    // The data home is pointed inside the fixture folder, so resolve_directory gives
    // data/com.vantel.launcher/notes.txt there.
    environment.set("XDG_DATA_HOME", data);
    const std::string here = folder.path().string();
    struct Case {
        std::vector<std::string> args;
        std::string answer;
    } const cases[] = {
        {{"path.join", R"({"paths":["a","b/../c"]})"}, quoted("a/c")},
        {{"path.resolve", R"({"paths":["x","y/"]})"}, quoted(here + "/x/y")},
        {{"path.resolve_directory", R"({"directory":"appData","path":"notes.txt"})"},
         quoted(data + "/com.vantel.launcher/notes.txt")},
        {{"path.dirname", R"({"path":"/a/b"})"}, quoted("/a")},
        {{"path.basename", R"({"path":"/a/b.txt","ext":".txt"})"}, quoted("b")},
        {{"path.extname", R"({"path":"b.txt"})"}, quoted(".txt")},
        {{"path.normalize", R"({"path":"a//b/./"})"}, quoted("a/b")},
        {{"path.is_absolute", R"({"path":"a"})"}, "false"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0]);
        const auto result = run(c.args);
        EXPECT_EQ(result.out, "ok " + c.answer + "\n");
        EXPECT_EQ(result.status, 0);
    }
}

} // namespace
