#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "launch/launch_game.hpp"
#include "tests/support/host.hpp"
#include "tests/support/temp_dir.hpp"

namespace testing_support {

inline const std::string config_content = "SET realmList \"logon.test\"\n";
inline const std::string realmlist_content = "set realmlist logon.test\n";

inline support::CommandContext context_for(const std::filesystem::path &dir) {
    support::CommandContext context;
    context.settings.realm_host = "logon.test";
    context.launcher_dir = [dir]() -> support::Result<std::filesystem::path> { return dir; };
    return context;
}

inline support::Result<std::string> launch(const TempDir &dir) {
    auto context = context_for(dir.path());
    return launch::launch_game(nlohmann::json::object(), context);
}

// A real program, so that nothing is left to read from the folder once the start has returned.
inline void copy_quiet_game(const TempDir &dir) {
    copy_quiet_program(dir / "Wow.exe");
}

inline std::vector<std::filesystem::path> listing(const std::filesystem::path &dir) {
    std::vector<std::filesystem::path> paths;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir))
        paths.push_back(std::filesystem::relative(entry.path(), dir));
    return paths;
}

// The game runs detached, so its traces can only be waited for; the bound keeps a fault from
// hanging the suite.
template <class Done> bool wait_until(Done done) {
    for (int i = 0; i < 2000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace testing_support
