#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "support/cancel_flag.hpp"
#include "support/result.hpp"
#include "support/settings.hpp"

namespace support {

// Sends a named event with a JSON payload to every listener of the application. Any thread.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual Result<> emit(std::string_view event, std::string payload_json) = 0;
};

// What a command body gets from the shell (the "app" handle and the managed state).
struct CommandContext {
    Settings settings;
    EventSink *events = nullptr;
    std::function<Result<std::filesystem::path>()> launcher_dir;
    DownloadCancelFlag cancel_flag;
};

// A command body: the call's JSON object of named arguments in, a compact JSON answer or an
// error text out.
} // namespace support
