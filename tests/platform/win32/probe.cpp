// Started by the process tests. Writes what it was given into the file named by
// LAUNCHER_PROBE_RECORD (one "key=value" line each, UTF-8), says hello on its standard output, and
// then signals the event named by LAUNCHER_PROBE_DONE. With LAUNCHER_PROBE_STAGE naming a target
// it stages a file for it instead, prints the staged file's path and ends at once, as a stopped
// tool does. Without any of them it ends at once.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/executable_path.hpp"
#include "platform/file.hpp"
#include "platform/path_text.hpp"

namespace {

std::wstring environment(const wchar_t *name) {
    wchar_t buffer[1024];
    const DWORD length = GetEnvironmentVariableW(name, buffer, 1024);
    return length == 0 || length >= 1024 ? std::wstring() : std::wstring(buffer, length);
}

std::string utf8(const std::wstring &text) {
    return platform::path_to_utf8(std::filesystem::path(text)).value_or("<not UTF-8>");
}

std::string path_text(const support::Result<std::filesystem::path> &path) {
    if (!path)
        return "error " + path.error();
    return platform::path_to_utf8(*path).value_or("<not UTF-8>");
}

// Whether the test's inheritable canary (a set event) reached this process.
bool canary_arrived() {
    const std::wstring value = environment(L"LAUNCHER_PROBE_CANARY");
    if (value.empty())
        return false;
    const auto handle = reinterpret_cast<HANDLE>(std::wcstoull(value.c_str(), nullptr, 10));
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) && WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
}

// Stops the way launcher-invoke stops: the staged files go, no destructor runs.
int stage_and_stop(const std::wstring &target) {
    auto staged = platform::StagedFile::create(std::filesystem::path(target), {});
    if (!staged || !staged->write(std::string_view("partial")))
        return 4;
    const std::string line = utf8(staged->path().native()) + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()),
              &written, nullptr);
    platform::remove_staged_files();
    TerminateProcess(GetCurrentProcess(), 3);
    return 3;
}

} // namespace

int main() {
    if (const std::wstring target = environment(L"LAUNCHER_PROBE_STAGE"); !target.empty())
        return stage_and_stop(target);
    wchar_t working_dir[MAX_PATH * 4];
    const DWORD working_dir_length = GetCurrentDirectoryW(MAX_PATH * 4, working_dir);

    std::string record;
    record += "command_line=" + utf8(GetCommandLineW()) + "\n";
    record += "working_dir=" + utf8(std::wstring(working_dir, working_dir_length)) + "\n";
    record += "executable=" + path_text(platform::executable_path()) + "\n";
    record += "resource_dir=" + path_text(platform::resource_dir()) + "\n";
    record += "marker=" + utf8(environment(L"LAUNCHER_PROBE_MARKER")) + "\n";
    record += std::string("canary=") + (canary_arrived() ? "inherited" : "absent") + "\n";

    const HANDLE file = CreateFileW(environment(L"LAUNCHER_PROBE_RECORD").c_str(), GENERIC_WRITE, 0,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);

    const char hello[] = "hello from the game\n";
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), hello, sizeof hello - 1, &written, nullptr);

    const HANDLE done =
        OpenEventW(EVENT_MODIFY_STATE, FALSE, environment(L"LAUNCHER_PROBE_DONE").c_str());
    if (done == nullptr)
        return 2;
    SetEvent(done);
    CloseHandle(done);
    return 0;
}
