#pragma once

#include <cstddef>
#include <span>

// The Unicode lower-case mapping, generated into the build from the Unicode character database.
namespace support::unicode {

struct LowerSingle {
    char32_t from;
    char32_t to;
};
struct LowerSeveral {
    char32_t from;
    char32_t to[3];
    std::size_t length;
};
struct CodeRange {
    char32_t first;
    char32_t last;
};

// Sorted by code point; ranges do not overlap.
extern const std::span<const LowerSingle> lower_singles;
extern const std::span<const LowerSeveral> lower_severals;
extern const std::span<const CodeRange> cased_ranges;
extern const std::span<const CodeRange> case_ignorable_ranges;
// Capital sigma, and the final form it takes at the end of a word.
extern const char32_t final_sigma_from;
extern const char32_t final_sigma_to;

} // namespace support::unicode
