/*
 * Converts text between the UTF-8 the program holds and the UTF-16 the Win32 calls take, and turns
 * Win32 error codes into readable messages. Each conversion calls the system converter twice:
 * first with no output buffer to learn the length, then into a string sized to that length. widen
 * and narrow_lossy answer an empty string on any failure. narrow answers an empty optional
 * instead, so a caller can tell a refused input from an empty one. os_error_text uses narrow on
 * the system's message and falls back to a fixed text when that fails.
 */
#include "platform/win32/text.hpp"

#include <climits>

#include <windows.h>

#include <fmt/format.h>

namespace platform::win32 {

std::wstring widen(std::string_view utf8) {
    // The converters take an int length, so input longer than INT_MAX cannot be passed. It gets
    // the same empty result as empty input, which never reaches the system call.
    if (utf8.empty() || utf8.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    const int length = static_cast<int>(utf8.size());
    // Without MB_ERR_INVALID_CHARS, an invalid sequence becomes U+FFFD instead of failing.
    const int wide_length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    // Zero means the sizing call failed; the empty string returned then looks the same as the
    // answer for empty input.
    if (wide_length <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
    // The result is not checked here: the buffer already has exactly the length the sizing pass
    // reported.
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), wide_length);
    return wide;
}

std::optional<std::string> narrow(std::wstring_view utf16) {
    // Empty input is a success with empty text, unlike the over-long case just below, which is a
    // failure.
    if (utf16.empty())
        return std::string();
    if (utf16.size() > static_cast<std::size_t>(INT_MAX))
        return std::nullopt;
    const int length = static_cast<int>(utf16.size());
    // WC_ERR_INVALID_CHARS refuses a lone surrogate instead of writing U+FFFD for it.
    const int narrow_length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(),
                                                  length, nullptr, 0, nullptr, nullptr);
    if (narrow_length <= 0)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(narrow_length), '\0');
    // A count other than the sizing pass's means the conversion stopped partway, so the partly
    // written text is dropped.
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), length, text.data(),
                            narrow_length, nullptr, nullptr) != narrow_length)
        return std::nullopt;
    return text;
}

std::string narrow_lossy(std::wstring_view utf16) {
    if (utf16.empty() || utf16.size() > static_cast<std::size_t>(INT_MAX))
        return std::string();
    const int length = static_cast<int>(utf16.size());
    // Without WC_ERR_INVALID_CHARS, a lone surrogate becomes U+FFFD.
    const int narrow_length =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
    if (narrow_length <= 0)
        return std::string();
    std::string text(static_cast<std::size_t>(narrow_length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, text.data(), narrow_length, nullptr,
                        nullptr);
    return text;
}

std::string os_error_text(unsigned long code) {
    // A message longer than this buffer makes FormatMessageW return zero, which leads to the
    // fallback text below.
    wchar_t buffer[2048];
    DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                       buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
    // The system's messages end with CR LF.
    while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n'))
        --length;
    std::optional<std::string> message;
    if (length > 0)
        message = narrow(std::wstring_view(buffer, length));
    // A code the system has no message for, or a message that does not convert, gives "Unknown
    // error (os error N)".
    return fmt::format("{} (os error {})", message ? *message : "Unknown error", code);
}

} // namespace platform::win32
