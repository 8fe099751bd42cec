#include "platform/operator_signals.hpp"

#include <windows.h>

#include <fmt/format.h>

#include "platform/file.hpp"
#include "platform/win32/text.hpp"

// Windows has no signals between processes: the named events stand in for them, and the stop
// event serves a tool started without a console.
namespace platform {
namespace {

// Set by wake(): posted work waits for the loop.
HANDLE wake_event = nullptr;
HANDLE cancel_event = nullptr;
HANDLE stop_event = nullptr;

// The staged file in hand goes, then the process ends at once, with the status Windows gives a
// program ended by Ctrl+C.
[[noreturn]] void stop_now() {
    remove_staged_files();
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

BOOL WINAPI on_console_event(DWORD) {
    stop_now();
}

void CALLBACK on_stop_event(void *, BOOLEAN) {
    stop_now();
}

tl::unexpected<std::string> fail_last() {
    return support::fail_text(win32::os_error_text(GetLastError()));
}

// Auto-reset: each wait takes what came since the last one.
HANDLE named_event(const char *what) {
    const std::wstring name =
        win32::widen(fmt::format("Local\\launcher-invoke-{}-{}", what, GetCurrentProcessId()));
    return CreateEventW(nullptr, FALSE, FALSE, name.c_str());
}

} // namespace

support::Result<> OperatorSignals::install() {
    wake_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!wake_event)
        return fail_last();
    cancel_event = named_event("cancel");
    if (!cancel_event)
        return fail_last();
    stop_event = named_event("stop");
    if (!stop_event)
        return fail_last();
    HANDLE stop_wait = nullptr;
    if (!RegisterWaitForSingleObject(&stop_wait, stop_event, &on_stop_event, nullptr, INFINITE,
                                     WT_EXECUTEONLYONCE))
        return fail_last();
    if (!SetConsoleCtrlHandler(&on_console_event, TRUE))
        return fail_last();
    return {};
}

void OperatorSignals::wake() {
    SetEvent(wake_event);
}

support::Result<std::size_t> OperatorSignals::wait() {
    const HANDLE events[] = {wake_event, cancel_event};
    const DWORD woken = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    if (woken == WAIT_FAILED)
        return fail_last();
    std::size_t cancels = woken == WAIT_OBJECT_0 + 1 ? 1 : 0;
    // A cancel request that came together with posted work counts as well.
    if (woken == WAIT_OBJECT_0 && WaitForSingleObject(cancel_event, 0) == WAIT_OBJECT_0)
        ++cancels;
    return cancels;
}

} // namespace platform
