#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Compact JSON output for answers and event payloads: no blanks, no line breaks.
namespace support::json {

// Bytes that a JSON string cannot hold as they are (the quote, the backslash, control characters):
// the writer escapes them, and the reader ends a plain run of a string at them.
inline constexpr std::array<bool, 256> needs_escape = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c)
        table[c] = true;
    table['"'] = true;
    table['\\'] = true;
    return table;
}();

// Quotation mark, reverse solidus and control characters escaped; everything else as UTF-8.
void write_string(std::string &out, std::string_view text);
void write_u64(std::string &out, std::uint64_t value);
// Shortest text that reads back as the same double; a non-finite value is written as null.
void write_double(std::string &out, double value);
void write_bool(std::string &out, bool value);
// A member key with its colon, preceded by a comma unless it is the first member.
void write_key(std::string &out, std::string_view key, bool first);

std::string quoted(std::string_view text);

} // namespace support::json
