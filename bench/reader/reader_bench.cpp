// Reads a generated file list of 100,000 entries with our record reader and with
// nlohmann::json::parse, in the same run, and prints the times and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "distribution/records.hpp"

namespace {

// Builds a synthetic list document in which nine tenths of the entries go into gameFiles and the
// rest into updates. For example, 100000 entries give 90000 and 10000. Every field is derived from
// the entry's index, so the same count always yields the same text.
std::string make_file_list(int entries) {
    std::string out = "{\"gameFiles\":[\n";
    const int updates = entries / 10;
    auto entry = [&out](int i) {
        out += fmt::format(
            "  "
            "{{\"name\":\"patch-{0}.MPQ\",\"path\":\"Data\\\\enUS\\\\interface\\\\part{1}\\\\patch-"
            "{0}.MPQ\","
            "\"size\":{2},\"modified\":\"2024-05-{3:02}T12:{4:02}:{5:02}Z\",\"hash\":\"{6:08x}\","
            "\"fileType\":\"{7}\"}}",
            i, i % 97, 1000 + static_cast<long long>(i) * 7919 % 900000000, 1 + i % 28, i % 60,
            i % 59, static_cast<unsigned>(i) * 2654435761u, i % 3 ? "file" : "archive");
    };
    for (int i = 0; i < entries - updates; ++i) {
        if (i)
            out += ",\n";
        entry(i);
    }
    out += "\n],\"updates\":[\n";
    for (int i = 0; i < updates; ++i) {
        if (i)
            out += ",\n";
        // Update entries are numbered from `entries` upward, so their names and paths never repeat
        // those of the game files.
        entry(entries + i);
    }
    out += "\n]}\n";
    return out;
}

// Runs the callable `rounds` times and answers the fastest wall-clock time, which keeps one-off
// stalls out of the figure. With zero rounds it answers 1e300 unchanged.
template <class F> double best_seconds(int rounds, F &&run) {
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

} // namespace

int main(int argc, char **argv) {
    // atoi reads a non-numeric argument as 0, which gives an empty list or no rounds.
    const int entries = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    const std::string document = make_file_list(entries);

    std::size_t ours_count = 0;
    const double ours = best_seconds(rounds, [&] {
        auto list = distribution::read_list_distribution_result(document);
        if (!list) {
            std::fprintf(stderr, "our reader refused the list: %s\n", list.error().c_str());
            std::exit(1);
        }
        ours_count = list->game_files.size() + list->updates.size();
    });

    std::size_t theirs_count = 0;
    const double theirs = best_seconds(rounds, [&] {
        const auto parsed = nlohmann::json::parse(document);
        theirs_count = parsed["gameFiles"].size() + parsed["updates"].size();
    });

    // Both readers must see every generated entry. If the counts differ, one of them read the
    // document differently, and the two times would not measure the same work.
    if (ours_count != static_cast<std::size_t>(entries) || theirs_count != ours_count) {
        std::fprintf(stderr, "entry counts differ: %zu vs %zu\n", ours_count, theirs_count);
        return 1;
    }
    const double megabytes = static_cast<double>(document.size()) / (1024.0 * 1024.0);
    fmt::print("file list: {} entries, {:.1f} MiB, best of {} rounds\n", entries, megabytes,
               rounds);
    fmt::print("record reader (into records):  {:8.2f} ms  {:7.1f} MiB/s\n", ours * 1e3,
               megabytes / ours);
    fmt::print("nlohmann::json::parse (DOM):   {:8.2f} ms  {:7.1f} MiB/s\n", theirs * 1e3,
               megabytes / theirs);
    // For example, 40 ms for nlohmann and 10 ms for the record reader prints 4.00x.
    fmt::print("ratio nlohmann / ours: {:.2f}x (above 1 means our reader is faster)\n",
               theirs / ours);
    return 0;
}
