/*
 * Starts test programs with CreateProcessW. Each one's output goes to a pipe, its input to a pipe
 * or NUL, and its error stream to the test's own. start builds the quoted command line and the
 * handles; run_program uses the returned Started once, and RunningProgram keeps it in Impl. Cancel
 * and the stop request reach the program through named events it creates, found by its process id.
 * A console interrupt goes to its own process group. A RunningProgram never waited for is ended
 * with killed_status in its destructor.
 */
#include "tests/support/run_program.hpp"

#include <windows.h>

#include <chrono>
#include <thread>

#include "platform/win32/text.hpp"

namespace testing_support {
namespace {

using platform::win32::widen;

// Chosen by the test: TerminateProcess takes any status.
constexpr UINT killed_status = 137;

// One argument as CommandLineToArgvW reads it back: quoted, with the backslashes before a quote
// doubled.
void append_argument(std::wstring &line, const std::wstring &argument) {
    if (!line.empty())
        line += L' ';
    // A non-empty argument without spaces, tabs, newlines or quotes goes in bare, and an empty one
    // becomes "".
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // A run of n backslashes before a quote becomes 2n + 1, which doubles them and escapes the
        // quote: one backslash then a quote comes out as three backslashes then a quote.
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

std::wstring folder_or_root(const std::filesystem::path &working_dir) {
    return working_dir.empty() ? std::wstring(L"C:\\") : working_dir.native();
}

// Returns an inheritable duplicate, so the child writes errors where the test does, or null when
// the test has no such handle. The caller closes the copy.
HANDLE inheritable_copy(HANDLE handle) {
    HANDLE copy = nullptr;
    if (!handle || handle == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

// A process with its standard streams on pipes; what the test does not hold is NUL.
struct Started {
    PROCESS_INFORMATION process{};
    HANDLE out = nullptr; // our end of its standard output
    HANDLE in = nullptr;  // our end of its standard input, when held
    bool ok = false;
};

Started start(const std::vector<std::string> &argv, const std::filesystem::path &working_dir,
              bool hold_input) {
    Started started;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_read = nullptr, out_write = nullptr, in_read = nullptr, in_write = nullptr;
    if (!CreatePipe(&out_read, &out_write, &inheritable, 0))
        return started;
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    if (hold_input) {
        CreatePipe(&in_read, &in_write, &inheritable, 0);
        // Our write end of the child's input must not be inherited, or the child would hold its
        // own input open and never see its end.
        SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
    } else {
        in_read = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inheritable, OPEN_EXISTING, 0, nullptr);
    }
    HANDLE error = inheritable_copy(GetStdHandle(STD_ERROR_HANDLE));

    // The command line is rebuilt from argv, while the application path is passed separately, so
    // no search path is used.
    std::wstring command_line;
    for (const auto &arg : argv)
        append_argument(command_line, widen(arg));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read;
    startup.hStdOutput = out_write;
    startup.hStdError = error;
    const std::wstring application = widen(argv.at(0));
    const std::wstring folder = folder_or_root(working_dir);
    // A group of its own, so that a console interrupt can be aimed at it alone.
    started.ok = CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                CREATE_NEW_PROCESS_GROUP, nullptr, folder.c_str(), &startup,
                                &started.process);
    // Once the child has its copies, the test closes its own copies of the child's ends. ReadFile
    // on out_read then reports the end once the child and any process that inherited its output
    // have closed it.
    CloseHandle(out_write);
    if (in_read)
        CloseHandle(in_read);
    if (error)
        CloseHandle(error);
    started.out = out_read;
    started.in = in_write;
    // On failure both of our ends are closed and set to null, leaving ok false for callers to
    // check.
    if (!started.ok) {
        CloseHandle(out_read);
        if (in_write)
            CloseHandle(in_write);
        started.out = started.in = nullptr;
    }
    return started;
}

void write_all(HANDLE pipe, const std::string &text) {
    std::size_t written = 0;
    while (written < text.size()) {
        DWORD n = 0;
        // A failed write, as to a child that exited, or a zero count ends the loop with the rest
        // unwritten.
        if (!WriteFile(pipe, text.data() + written, static_cast<DWORD>(text.size() - written), &n,
                       nullptr) ||
            n == 0)
            break;
        written += n;
    }
}

int wait_for(HANDLE process) {
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return static_cast<int>(code);
}

// Sets launcher-invoke's event of that kind; false while the program has not made it yet.
bool set_event(DWORD pid, const char *what) {
    // The name is Local\launcher-invoke-<what>-<pid>, the program's own event of that kind.
    const std::wstring name =
        widen("Local\\launcher-invoke-" + std::string(what) + "-" + std::to_string(pid));
    const HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
    if (!event)
        return false;
    SetEvent(event);
    CloseHandle(event);
    return true;
}

} // namespace

ProgramRun run_program(const std::vector<std::string> &argv,
                       const std::filesystem::path &working_dir, const std::string &stdin_text) {
    // Input is always a pipe here, written in full and closed before any output is read.
    Started started = start(argv, working_dir, true);
    if (!started.ok)
        return {};
    write_all(started.in, stdin_text);
    CloseHandle(started.in);
    ProgramRun run;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(started.out, buffer, sizeof buffer, &n, nullptr) && n > 0)
        run.out.append(buffer, n);
    CloseHandle(started.out);
    run.status = wait_for(started.process.hProcess);
    CloseHandle(started.process.hThread);
    CloseHandle(started.process.hProcess);
    return run;
}

int status_after(Stop how) {
    // An interrupt and a stop request both give STATUS_CONTROL_C_EXIT; only a kill gives
    // killed_status.
    return how == Stop::kill ? static_cast<int>(killed_status)
                             : static_cast<int>(STATUS_CONTROL_C_EXIT);
}

struct RunningProgram::Impl {
    Started started;
    bool waited = false;
    std::string pending;
};

RunningProgram::RunningProgram(const std::vector<std::string> &argv,
                               const std::filesystem::path &working_dir, bool hold_input)
    : impl_(std::make_unique<Impl>()) {
    impl_->started = start(argv, working_dir, hold_input);
}

RunningProgram::~RunningProgram() {
    auto &started = impl_->started;
    // A program that never started has no handles to close.
    if (!started.ok)
        return;
    if (!impl_->waited) {
        TerminateProcess(started.process.hProcess, killed_status);
        wait();
    }
    CloseHandle(started.out);
    if (started.in)
        CloseHandle(started.in);
    CloseHandle(started.process.hThread);
    CloseHandle(started.process.hProcess);
}

void RunningProgram::close_input(const std::string &text) {
    auto &in = impl_->started.in;
    if (!in)
        return;
    write_all(in, text);
    CloseHandle(in);
    in = nullptr;
}

// Once the tool has made its cancel event.
bool RunningProgram::listens_for_cancel() const {
    const std::wstring name = widen("Local\\launcher-invoke-cancel-" +
                                    std::to_string(impl_->started.process.dwProcessId));
    // Polls up to 5000 times, 2 ms apart, for the event to exist; opening it with SYNCHRONIZE
    // alone is enough to learn that.
    for (int i = 0; i < 5000; ++i) {
        if (const HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, name.c_str())) {
            CloseHandle(event);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

void RunningProgram::cancel() {
    set_event(impl_->started.process.dwProcessId, "cancel");
}

void RunningProgram::stop(Stop how) {
    const DWORD pid = impl_->started.process.dwProcessId;
    switch (how) {
    case Stop::interrupt:
        // The program was started with CREATE_NEW_PROCESS_GROUP, so its group id is its process id
        // and only its group gets the break.
        GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, pid);
        return;
    case Stop::terminate:
        set_event(pid, "stop");
        return;
    case Stop::kill:
        TerminateProcess(impl_->started.process.hProcess, killed_status);
        return;
    }
}

std::string RunningProgram::read_line() {
    auto &pending = impl_->pending;
    for (;;) {
        if (const auto end = pending.find('\n'); end != std::string::npos) {
            auto line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return line;
        }
        char buffer[4096];
        DWORD n = 0;
        // A failed read, as on a broken pipe, or a zero count ends the output, and the rest is
        // returned, possibly empty.
        if (!ReadFile(impl_->started.out, buffer, sizeof buffer, &n, nullptr) || n == 0) {
            auto rest = std::move(pending);
            pending.clear();
            return rest;
        }
        pending.append(buffer, n);
    }
}

int RunningProgram::wait() {
    // Set before waiting, so the destructor does not terminate a program already waited for.
    impl_->waited = true;
    return wait_for(impl_->started.process.hProcess);
}

} // namespace testing_support
