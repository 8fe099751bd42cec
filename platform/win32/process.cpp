/*
 * Starts a program as a detached child with no arguments. start_detached_process resolves the
 * program to a full path and has StandardStreams duplicate the launcher's standard streams as
 * inheritable handles. When any exist, it builds an InheritedHandles attribute list so that only
 * those handles pass to the child. It then calls CreateProcessW in the given working directory and
 * closes the returned process and thread handles at once. The StandardStreams and InheritedHandles
 * objects must outlive the CreateProcessW call, since startup points into both.
 */
#include "platform/process.hpp"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "platform/win32/text.hpp"

namespace platform {
namespace {

// Deleter that lets Handle close the handle when the owning unique_ptr is reset or destroyed.
struct HandleClose {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleClose>;

// Inheritable copies of the launcher's standard streams; a stream it does not have stays empty.
struct StandardStreams {
    std::array<Handle, 3> copies;

    StandardStreams() {
        const DWORD ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        for (std::size_t i = 0; i < copies.size(); ++i) {
            const HANDLE own = GetStdHandle(ids[i]);
            // GetStdHandle answers null when no stream is attached and INVALID_HANDLE_VALUE on
            // failure; either case leaves the slot empty.
            if (own == nullptr || own == INVALID_HANDLE_VALUE)
                continue;
            HANDLE copy = nullptr;
            // Keeps the same access but marks the copy inheritable; a failed duplicate also leaves
            // the slot empty.
            if (DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE,
                                DUPLICATE_SAME_ACCESS))
                copies[i].reset(copy);
        }
    }

    // Holds only the filled slots, kept in input, output, error order, so a launcher with just
    // stdout gives a one-entry list.
    std::vector<HANDLE> list() const {
        std::vector<HANDLE> handles;
        for (const auto &copy : copies)
            if (copy)
                handles.push_back(copy.get());
        return handles;
    }
};

// An attribute list that lets exactly the given handles through to the new process.
class InheritedHandles {
public:
    explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {}
    InheritedHandles(const InheritedHandles &) = delete;
    InheritedHandles &operator=(const InheritedHandles &) = delete;
    ~InheritedHandles() {
        if (ready_)
            DeleteProcThreadAttributeList(list());
    }

    // Answers the Win32 error code of a failed set-up, or 0.
    DWORD prepare() {
        SIZE_T size = 0;
        // This first call only measures the needed storage; its expected failure is ignored.
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        if (!InitializeProcThreadAttributeList(list(), 1, 0, &size))
            return GetLastError();
        // Set before the update, so the destructor still deletes the list if adding the handle
        // list fails.
        ready_ = true;
        if (!UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                       handles_.data(), handles_.size() * sizeof(HANDLE), nullptr,
                                       nullptr))
            return GetLastError();
        return 0;
    }

    LPPROC_THREAD_ATTRIBUTE_LIST list() {
        return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    }

private:
    std::vector<HANDLE> handles_;
    std::vector<unsigned char> storage_;
    bool ready_ = false;
};

std::wstring full_path(const std::filesystem::path &program) {
    if (program.is_absolute())
        return program.native();
    // Taken against the launcher's own working directory, not the child's.
    const DWORD size = GetFullPathNameW(program.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return {};
    // The first call counts the terminating null and the second does not, so a length not below
    // size means the path grew between the calls.
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(program.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return {};
    full.resize(length);
    return full;
}

} // namespace

support::Result<> start_detached_process(const std::filesystem::path &program,
                                         const std::filesystem::path &working_dir) {
    const std::wstring application = full_path(program);
    if (application.empty())
        return support::fail_text(win32::os_error_text(GetLastError()));
    // No arguments: the command line is the program's path alone, quoted.
    std::wstring command_line = L"\"" + application + L"\"";

    // The game gets the launcher's environment and standard streams and no other handle of it.
    StandardStreams streams;
    const std::vector<HANDLE> handles = streams.list();
    InheritedHandles inherited(handles);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    DWORD flags = 0;
    // With no streams the attribute list is skipped and inheritance is off below, so the child
    // inherits nothing.
    if (!handles.empty()) {
        if (const DWORD error = inherited.prepare())
            return support::fail_text(win32::os_error_text(error));
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        // An empty slot passes null for that stream.
        startup.StartupInfo.hStdInput = streams.copies[0].get();
        startup.StartupInfo.hStdOutput = streams.copies[1].get();
        startup.StartupInfo.hStdError = streams.copies[2].get();
        startup.lpAttributeList = inherited.list();
        flags = EXTENDED_STARTUPINFO_PRESENT;
    }

    PROCESS_INFORMATION started{};
    // The command line goes in as writable data because CreateProcessW may modify it; a null
    // environment gives the child the launcher's own.
    if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr,
                        handles.empty() ? FALSE : TRUE, flags, nullptr, working_dir.c_str(),
                        &startup.StartupInfo, &started))
        return support::fail_text(win32::os_error_text(GetLastError()));
    // The launcher never waits for the game.
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return {};
}

} // namespace platform
