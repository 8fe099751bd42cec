#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// A crash outside a test's own thread (a server's or a callback's) ends the process past the
// test framework: it says what ended it, so that a failed run is never a silent one.
LONG WINAPI report_crash(EXCEPTION_POINTERS *info) {
    std::fprintf(stderr, "unhandled exception 0x%08lx at %p\n",
                 static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                 info->ExceptionRecord->ExceptionAddress);
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

int main(int argc, char **argv) {
    // The mark that the runner under Wine looks for: the program did start.
    if (const char *mark = std::getenv("LAUNCHER_TEST_STARTED"))
        if (std::FILE *file = std::fopen(mark, "wb"))
            std::fclose(file);
    // Text mode would turn every "\n" of the output into CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // Into a pipe the C runtime buffers the whole output: unbuffered, a process that ends
    // abruptly still shows how far it got.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    SetUnhandledExceptionFilter(report_crash);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
