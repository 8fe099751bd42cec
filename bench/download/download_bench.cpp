// Runs the download command once, as the page would call it:
//   launcher-download-bench BASE_URL CALL_JSON_FILE TARGET_DIR
// CALL_JSON_FILE holds the call's object, {"args":{"filesToDownload":[...],"speedLimitMbps":...}}.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "update/download_engine.hpp"

namespace {

// Counts each event the engine emits instead of delivering it, so the bench can report how many
// events one run produced. The counter is atomic, so emit can be reached from any thread without a
// data race.
class CountingEvents : public support::EventSink {
public:
    support::Result<> emit(std::string_view, std::string) override {
        ++count;
        return {};
    }
    std::atomic<std::uint64_t> count{0};
};

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fputs("usage: launcher-download-bench BASE_URL CALL_JSON_FILE TARGET_DIR\n", stderr);
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // With exceptions turned off, a malformed file yields a discarded value instead of throwing,
    // and the check below catches it.
    const auto call = nlohmann::json::parse(text, nullptr, false);
    if (call.is_discarded() || !call.is_object() || !call.contains("args")) {
        std::fputs("the call file is not a JSON object with \"args\"\n", stderr);
        return 2;
    }
    CountingEvents events;
    support::CommandContext context;
    context.settings.distribution_base_url = argv[1];
    context.events = &events;
    const std::filesystem::path target = argv[3];
    // The engine asks the context for its launcher directory through this callable. Here it always
    // answers TARGET_DIR, so every download lands beneath it.
    context.launcher_dir = [target]() -> support::Result<std::filesystem::path> { return target; };

    // Only the download call is timed; reading and parsing the call file are outside the
    // measurement.
    const auto start = std::chrono::steady_clock::now();
    const auto answer = update::download_updates(call["args"], context);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!answer) {
        fmt::print(stderr, "download failed: {}\n", answer.error());
        return 1;
    }
    fmt::print("seconds {:.3f} events {}\n", seconds, events.count.load());
    return 0;
}
