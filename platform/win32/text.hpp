#pragma once

#include <optional>
#include <string>
#include <string_view>

// Text at the edge of the Win32 API, which speaks UTF-16.
namespace platform::win32 {

// UTF-8 to UTF-16; a sequence that is not UTF-8 becomes U+FFFD.
std::wstring widen(std::string_view utf8);

// UTF-16 to UTF-8; nothing when the text holds a surrogate that is not part of a pair.
std::optional<std::string> narrow(std::wstring_view utf16);

// UTF-16 to UTF-8, a surrogate that is not part of a pair becoming U+FFFD.
std::string narrow_lossy(std::wstring_view utf16);

// The system's message for a Win32 error code, without its trailing line break, followed by
// " (os error N)".
std::string os_error_text(unsigned long code);

} // namespace platform::win32
