/*
 * Shared test helpers: the reference XXH32 digest text, with seed 0 and eight lowercase hex
 * digits, and a FileEntry built around a chosen hash.
 */
#pragma once

#include <string>

#include <fmt/format.h>
#include <xxhash.h>

#include "distribution/records.hpp"

namespace testing_support {

inline std::string digest_of(const std::string &content) {
    return fmt::format("{:08x}", XXH32(content.data(), content.size(), 0));
}

inline distribution::FileEntry entry_with_hash(std::string hash) {
    distribution::FileEntry entry;
    entry.name = "ignored";
    entry.size = 12345; // size and time play no part
    entry.modified = "never";
    entry.hash = std::move(hash);
    return entry;
}

} // namespace testing_support
