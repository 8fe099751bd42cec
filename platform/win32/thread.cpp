#include "platform/thread.hpp"

#include <process.h>
#include <windows.h>

#include "platform/win32/text.hpp"

namespace platform {
namespace {

struct Start {
    const char *name;
    const std::function<void()> *body;
};

// Named where the system can name threads (Windows 10 1607 on); looked up, as the import
// library of this toolchain does not know the call.
void name_this_thread(const char *name) {
    using SetDescription = HRESULT(WINAPI *)(HANDLE, PCWSTR);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (!kernel)
        return;
    const auto set = reinterpret_cast<SetDescription>(
        reinterpret_cast<void *>(GetProcAddress(kernel, "SetThreadDescription")));
    if (set)
        set(GetCurrentThread(), win32::widen(name).c_str());
}

unsigned __stdcall thread_main(void *data) {
    const auto *start = static_cast<Start *>(data);
    name_this_thread(start->name);
    (*start->body)();
    return 0;
}

} // namespace

support::Result<> run_on_own_thread(std::size_t stack_size, const char *name,
                                    const std::function<void()> &body) {
    Start start{name, &body};
    // The size is the stack's reservation, as a linker setting would give it.
    const auto thread = _beginthreadex(nullptr, static_cast<unsigned>(stack_size), thread_main,
                                       &start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == 0)
        return support::fail_text(win32::os_error_text(GetLastError()));
    const HANDLE handle = reinterpret_cast<HANDLE>(thread);
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
    return {};
}

} // namespace platform
