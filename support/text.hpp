#pragma once

#include <string>
#include <string_view>

namespace support {

// Removes the characters with the Unicode White_Space property from both ends of UTF-8 text.
std::string_view trim_white_space(std::string_view text);

bool is_valid_utf8(std::string_view text);

// Appends one code point (at most U+10FFFF) as UTF-8.
void append_utf8(std::string &out, char32_t cp);

// The Unicode lower-case mapping of UTF-8 text (the full mapping: a character may become several,
// and a capital sigma at the end of a word its final form); invalid sequences are copied unchanged.
std::string to_lower(std::string_view text);

// The value of one hexadecimal digit of either letter case, or -1 for any other byte.
int hex_value(char c);

} // namespace support
