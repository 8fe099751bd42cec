/*
 * An EventSink for tests that appends each emitted event name and payload under a mutex, so
 * commands may emit from several threads. events returns a copy taken under the same lock.
 */
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/command_context.hpp"

namespace testing_support {

// Keeps every event a command sends, in order.
class RecordingEvents : public support::EventSink {
public:
    support::Result<> emit(std::string_view event, std::string payload_json) override {
        std::lock_guard lock(mutex_);
        events_.emplace_back(std::string(event), std::move(payload_json));
        return {};
    }

    std::vector<std::pair<std::string, std::string>> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> events_;
};

} // namespace testing_support
