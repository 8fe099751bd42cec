#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/path_text.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace testing_support {

inline std::string text(const std::filesystem::path &path) {
    return platform::path_to_utf8(path).value();
}

// A text as a JSON string, the way the tool prints an answer.
inline std::string quoted(const std::string &text) {
    return nlohmann::json(text).dump();
}

// The tool runs from a folder of its own, which is then its launcher directory.
struct Invoke : ::testing::Test {
    TempDir folder;
    std::string tool;

    void SetUp() override { tool = text(copy_program(LAUNCHER_INVOKE, folder / "Game Folder")); }

    ProgramRun run(std::vector<std::string> args, const std::string &stdin_text = {}) {
        args.insert(args.begin(), tool);
        return run_program(args, folder.path(), stdin_text);
    }
};

} // namespace testing_support
