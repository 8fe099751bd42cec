#include "tests/support/host.hpp"

#include <windows.h>

#include <psapi.h>

#include <vector>

#include "platform/executable_path.hpp"
#include "platform/win32/text.hpp"

namespace testing_support {
namespace {

std::optional<std::string> variable(const std::string &name) {
    const std::wstring wide = platform::win32::widen(name);
    const DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (size == 0)
        return std::nullopt;
    std::vector<wchar_t> value(size);
    const DWORD length = GetEnvironmentVariableW(wide.c_str(), value.data(), size);
    return platform::win32::narrow_lossy(std::wstring_view(value.data(), length));
}

void put(const std::string &name, const std::optional<std::string> &value) {
    const std::wstring wide = platform::win32::widen(name);
    SetEnvironmentVariableW(wide.c_str(), value ? platform::win32::widen(*value).c_str() : nullptr);
}

} // namespace

bool running_under_wine() {
    // Wine's ntdll exports its version; Windows' does not.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

long peak_memory_kib() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
}

std::string file_failure_text(FileFailure failure) {
    switch (failure) {
    case FileFailure::folder_in_the_way:
        return platform::win32::os_error_text(ERROR_ACCESS_DENIED);
    case FileFailure::no_such_folder:
        break;
    }
    return platform::win32::os_error_text(ERROR_PATH_NOT_FOUND);
}

// A writer keeps its staged file open for as long as it writes.
HeldForWriting::HeldForWriting(const std::filesystem::path &path) {
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
        handle_ = reinterpret_cast<std::intptr_t>(handle);
}

HeldForWriting::~HeldForWriting() {
    if (handle_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

Environment::~Environment() {
    for (const auto &[name, value] : saved_)
        put(name, value);
}

void Environment::set(const std::string &name, const std::optional<std::string> &value) {
    saved_.try_emplace(name, variable(name));
    put(name, value);
}

std::optional<std::string> RefusesAccess::why_unavailable() {
    if (running_under_wine())
        return "Wine does not enforce a locked byte range against reads and writes";
    return std::nullopt;
}

// A file whose bytes from the offset on a handle of this process has locked: Windows locks
// belong to a handle, so the file opens, and each read or write of a locked byte fails.
RefusesAccess::RefusesAccess(const std::filesystem::path &path, std::uint64_t from) {
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    OVERLAPPED range{};
    range.Offset = static_cast<DWORD>(from);
    range.OffsetHigh = static_cast<DWORD>(from >> 32);
    // 2^62 bytes: to the end of any file, without the range passing the largest offset.
    made_ = LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 0, 1u << 30,
                       &range);
}

RefusesAccess::~RefusesAccess() {
    if (handle_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::optional<std::string> FileSizeLimit::why_unavailable() {
    return "Windows sets no limit on the size of a process's files: only a full disk makes a "
           "write fail";
}

FileSizeLimit::FileSizeLimit(std::uint64_t) {}

FileSizeLimit::~FileSizeLimit() = default;

std::filesystem::path path_without_utf8_form() {
    return std::wstring(L"C:\\games\\\xD800");
}

// The process tests' probe, built beside every test program: without its settings it ends at once.
void copy_quiet_program(const std::filesystem::path &target) {
    std::filesystem::copy_file(
        platform::executable_path().value().parent_path() / "platform_probe.exe", target);
}

} // namespace testing_support
