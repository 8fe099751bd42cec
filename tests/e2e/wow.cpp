// The game of the Windows whole-system test: writes how it was started into "started.txt" in its
// working directory ("key=value" lines, UTF-8), then ends.
#include <windows.h>

#include <string>

namespace {

std::string utf8(const wchar_t *text, int length) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

} // namespace

int main() {
    wchar_t folder[4 * MAX_PATH];
    const DWORD folder_length = GetCurrentDirectoryW(4 * MAX_PATH, folder);
    const wchar_t *command_line = GetCommandLineW();
    const std::string record = "command_line=" + utf8(command_line, lstrlenW(command_line)) + "\n" +
                               "working_dir=" + utf8(folder, static_cast<int>(folder_length)) +
                               "\n";
    // Written under another name first, so the test never reads half a record.
    const HANDLE file = CreateFileW(L"started.tmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
    return MoveFileExW(L"started.tmp", L"started.txt", MOVEFILE_REPLACE_EXISTING) ? 0 : 2;
}
