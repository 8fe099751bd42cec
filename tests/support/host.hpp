#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

// What the tests need of the system they run on, in one form per platform (support/<backend>/).
namespace testing_support {

// True when the tests run under Wine, whose behaviour differs from Windows in places; a test that
// meets such a place says so when it skips.
bool running_under_wine();

// The most memory this process has held so far, in KiB.
long peak_memory_kib();

// Failures of the file layer whose texts tests compare, as this system words them.
enum class FileFailure {
    folder_in_the_way, // a file is created, written or replaced where a folder is
    no_such_folder,    // a file is created in a folder that does not exist
};
std::string file_failure_text(FileFailure failure);

// Keeps a file open for writing, the way a running download holds its staged file.
class HeldForWriting {
public:
    explicit HeldForWriting(const std::filesystem::path &path);
    HeldForWriting(const HeldForWriting &) = delete;
    HeldForWriting &operator=(const HeldForWriting &) = delete;
    ~HeldForWriting();
    bool held() const { return handle_ != -1; }

private:
    std::intptr_t handle_ = -1;
};

// Sets environment variables (UTF-8) for one test and puts back what was there.
class Environment {
public:
    Environment() = default;
    Environment(const Environment &) = delete;
    Environment &operator=(const Environment &) = delete;
    ~Environment();
    // Nothing unsets it.
    void set(const std::string &name, const std::optional<std::string> &value);

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// Makes the path a file that opens but refuses every read and write from the byte offset on,
// while the object lives (elsewhere than Windows only writes, and only from offset 0).
class RefusesAccess {
public:
    // Why no such file can be made here, or nothing where it can.
    static std::optional<std::string> why_unavailable();
    explicit RefusesAccess(const std::filesystem::path &path, std::uint64_t from = 0);
    RefusesAccess(const RefusesAccess &) = delete;
    RefusesAccess &operator=(const RefusesAccess &) = delete;
    ~RefusesAccess();
    bool made() const { return made_; }

private:
    std::intptr_t handle_ = -1; // what keeps the file refusing
    bool made_ = false;
};

// Makes this process's writes past the size fail, while the object lives.
class FileSizeLimit {
public:
    // Why no such limit can be set on this system, or nothing where it can.
    static std::optional<std::string> why_unavailable();
    explicit FileSizeLimit(std::uint64_t bytes);
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    ~FileSizeLimit();

private:
    std::uint64_t old_limit_ = 0;
    void *old_handler_ = nullptr;
};

// A path that has no UTF-8 form: bytes that are not UTF-8, or on Windows a lone surrogate.
std::filesystem::path path_without_utf8_form();

// Copies a program that ends at once, doing nothing, to the path.
void copy_quiet_program(const std::filesystem::path &target);

} // namespace testing_support
