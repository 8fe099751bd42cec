// Verifies the files of an xxhsum listing ("<hash>  <path>" per line) one after the other, the way
// the update check does, and prints the count and the seconds of the verification loop alone.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "update/verify_file.hpp"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: launcher-verify-bench LISTING\n");
        return 2;
    }
    std::vector<distribution::FileEntry> entries;
    std::ifstream listing(argv[1]);
    for (std::string line; std::getline(listing, line);) {
        const auto gap = line.find("  ");
        if (gap == std::string::npos)
            continue;
        distribution::FileEntry entry;
        entry.hash = line.substr(0, gap);
        entry.path = line.substr(gap + 2);
        entries.push_back(std::move(entry));
    }
    const auto start = std::chrono::steady_clock::now();
    std::size_t mismatches = 0;
    for (const auto &entry : entries) {
        if (update::verify_file(entry.path, entry).needs_update)
            ++mismatches;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    std::printf("files=%zu seconds=%.6f mismatches=%zu\n", entries.size(), elapsed.count(),
                mismatches);
    return mismatches == 0 ? 0 : 1;
}
