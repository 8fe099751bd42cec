/*
 * Tests the Windows file functions against other processes and devices. The first test runs the
 * probe program beside the test executable with LAUNCHER_PROBE_STAGE set. The probe stages a file
 * beside the target, removes its staged files and terminates itself without running destructors;
 * the test then checks that the staged file is gone and the target untouched. The second test
 * checks that a file opened here can meanwhile be opened, shared and deleted through another
 * handle. The third test checks that the NUL device is refused for reading and for writing.
 */
#include "platform/file.hpp"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/executable_path.hpp"
#include "platform/path_text.hpp"
#include "tests/support/host.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/temp_dir.hpp"

// The file seam as Windows has it: UTF-16 paths, sharing with other programs, devices, and a
// file removed while its own handle is still open.
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a file that cannot be opened reads as empty.
std::string read(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Win32Files, AnEarlyEndRemovesTheFileInHandAndNothingElse) {
    testing_support::TempDir dir;
    // The target's name holds non-ASCII characters, so staging has to carry them through UTF-16
    // paths.
    const auto target = dir.write(platform::path_from_utf8("Spiel \xc3\xbc.bin"), "GOOD");
    testing_support::Environment environment;
    environment.set("LAUNCHER_PROBE_STAGE", platform::path_to_utf8(target).value());
    const auto probe = platform::executable_path().value().parent_path() / "platform_probe.exe";
    const auto run = testing_support::run_program({platform::path_to_utf8(probe).value()});
    // Status 3 is the code the probe passes to TerminateProcess after staging, and its first
    // output line is the staged path.
    ASSERT_EQ(run.status, 3) << run.out;
    // The name goes with the ending process's handle at the latest.
    const auto staged = platform::path_from_utf8(run.out.substr(0, run.out.find('\n')));
    // The staged file sits in the target's own folder.
    EXPECT_EQ(staged.parent_path(), target.parent_path());
    EXPECT_FALSE(fs::exists(staged));
    EXPECT_EQ(read(target), "GOOD");
}

TEST(Win32Files, OtherProgramsMayReadWriteAndDeleteWhatIsOpen) {
    testing_support::TempDir dir;
    const auto path = dir.write("shared.bin", "content");
    auto open = platform::File::open_for_reading(path);
    ASSERT_TRUE(open.has_value()) << open.error();
    const HANDLE other = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(other);
    EXPECT_EQ(open->read_to_end().value(), "content");
    // The delete is expected to succeed while the platform handle is still open, and the name to
    // be gone once that handle closes.
    EXPECT_TRUE(DeleteFileW(path.c_str())) << GetLastError();
    EXPECT_TRUE(open->close());
    EXPECT_FALSE(fs::exists(path));
}

TEST(Win32Files, ADeviceIsNeitherReadNorWritten) {
    testing_support::TempDir dir;
    // One device path names the device directly; the other is NUL as a name inside a folder, which
    // Windows still reads as the device.
    for (const fs::path &device : {fs::path(L"\\\\.\\NUL"), dir / "NUL"}) {
        SCOPED_TRACE(platform::path_to_utf8(device).value());
        const auto read_back = platform::read_file(device);
        ASSERT_FALSE(read_back.has_value());
        EXPECT_EQ(read_back.error(), "Not a regular file");
        const auto written = platform::write_file(device, "set realmlist x\n");
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error(), "Not a regular file");
    }
}

} // namespace
