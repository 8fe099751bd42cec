#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/framework_operations.hpp"
#include "platform/main_thread.hpp"
#include "platform/task_runtime.hpp"
#include "support/command_context.hpp"
#include "support/result.hpp"

namespace shell {

class PermissionAuthority;
struct ApplicationInfo;

// One call from a page, as the bridge hands it over.
struct IncomingCall {
    std::string command;      // the command key, compared exactly
    nlohmann::json args;      // the call's JSON object of named arguments
    std::string window_label; // the calling window, "main" in the product
    std::string page_url;     // the address of the calling page
    // Answers the call exactly once, on the main thread: compact JSON text, or the error text.
    std::function<void(support::Result<std::string>)> answer;
};

// What the shell needs while the loop runs. All references outlive every call.
struct ShellRuntime {
    const PermissionAuthority &permissions;
    const ApplicationInfo &application;
    support::CommandContext &context;
    platform::MainThread &main_thread;
    platform::TaskRuntime &tasks;
    platform::FrameworkOperations &framework;
};

// Main thread. True when the name is one of the seven commands (answered, or moved into a task
// that will answer); false otherwise, with nothing answered.
bool dispatch_command(IncomingCall &call, ShellRuntime &runtime);

} // namespace shell
