/*
 * Reads the process's arguments and environment as UTF-8 on Windows, and switches the standard
 * streams to binary mode. The arguments come from the wide command line, not from main's argc and
 * argv.
 */
#include "platform/command_line.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>

#include "platform/win32/text.hpp"

namespace platform {

std::vector<std::string> command_line_arguments(int, char **) {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // If the split fails, the result is an empty list.
    if (!wide)
        return arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(win32::narrow_lossy(wide[i]));
    LocalFree(wide);
    return arguments;
}

std::optional<std::string> environment_variable(const char *name) {
    const std::wstring wide_name = win32::widen(name);
    std::wstring value(256, L'\0');
    // When the value does not fit, the call returns the size it needs, including the terminator.
    // The buffer is grown to that size and the call is tried again.
    for (;;) {
        // Both a missing variable and an empty one return 0, so only the error code tells them
        // apart.
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                     static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                return std::nullopt;
            return std::string(); // set, and empty
        }
        if (length < value.size()) {
            value.resize(length);
            return win32::narrow_lossy(value);
        }
        value.resize(length);
    }
}

// Binary mode stops the C runtime from translating line endings in the bytes that pass through.
void use_binary_standard_streams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

} // namespace platform
