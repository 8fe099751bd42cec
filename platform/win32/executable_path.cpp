#include "platform/executable_path.hpp"

#include <string>

#include <windows.h>

#include "platform/win32/text.hpp"

namespace platform {
namespace {

// Long paths may run up to this many UTF-16 units.
constexpr DWORD longest_path = 32768;

} // namespace

support::Result<std::filesystem::path> executable_path() {
    // The loader's record of the image, as it reports it: no canonicalisation, no link resolved.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (length == 0)
            return support::fail_text(win32::os_error_text(GetLastError()));
        if (length < size) {
            buffer.resize(length);
            return std::filesystem::path(std::move(buffer));
        }
        // Cut short: the whole name needs a larger buffer.
        if (size >= longest_path)
            return support::fail_text(win32::os_error_text(ERROR_INSUFFICIENT_BUFFER));
        buffer.resize(std::min<DWORD>(size * 2, longest_path));
    }
}

support::Result<std::filesystem::path> resource_dir() {
    // The kernel's own name of the process image: another source than the loader's above.
    std::wstring buffer(longest_path, L'\0');
    DWORD length = static_cast<DWORD>(buffer.size());
    if (!QueryFullProcessImageNameW(GetCurrentProcess(), 0, buffer.data(), &length))
        return support::fail_text(win32::os_error_text(GetLastError()));
    buffer.resize(length);
    const std::filesystem::path image(std::move(buffer));
    if (!image.has_parent_path() || image.parent_path() == image)
        return support::fail("no resource directory");
    return image.parent_path();
}

} // namespace platform
