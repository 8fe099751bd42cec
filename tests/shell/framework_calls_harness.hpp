#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell/call_router.hpp"
#include "shell_harness.hpp"

namespace testing_support {

using nlohmann::json;

struct Case {
    const char *command;
    json args;
    json answer; // or the error text, when `error` is set
    bool error = false;
};

// Each call through the router, as the page makes it; its one answer against the expected.
inline void expect_answers(ShellHarness &harness, const std::vector<Case> &cases) {
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
        harness.answers.clear();
        shell::handle_call(harness.call(c.command, c.args), harness.runtime);
        ASSERT_EQ(harness.answers.size(), 1u);
        const auto &answer = harness.answers[0];
        if (c.error) {
            ASSERT_FALSE(answer.has_value()) << *answer;
            EXPECT_EQ(answer.error(), c.answer.get<std::string>());
        } else {
            ASSERT_TRUE(answer.has_value()) << answer.error();
            EXPECT_EQ(json::parse(*answer), c.answer);
        }
    }
}

inline Case error(const char *command, json args, const char *text) {
    return {command, std::move(args), text, true};
}

} // namespace testing_support
