#pragma once

#include <string>
#include <string_view>

namespace support {

// Removes the characters with the Unicode White_Space property from both ends of UTF-8 text.
std::string_view trim_white_space(std::string_view text);

bool is_valid_utf8(std::string_view text);

// Unicode simple lower-case mapping of UTF-8 text; invalid sequences are copied unchanged.
std::string to_lower(std::string_view text);

} // namespace support
