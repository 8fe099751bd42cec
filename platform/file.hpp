#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "support/result.hpp"

// Files as the core needs them. Every error text is the system's own description of the failure;
// the caller names the step and the path. Any thread; one object is used by one thread at a time.
namespace platform {

// An open regular file, closed when dropped. Anything else at the path (a folder, a FIFO, a
// device) is refused as a file that cannot be opened, without being waited on or changed.
class File {
public:
    // An existing file, for reading only.
    static support::Result<File> open_for_reading(const std::filesystem::path &path);
    // Created when missing, truncated when present, for writing only.
    static support::Result<File> create_for_writing(const std::filesystem::path &path);

    File(File &&other) noexcept;
    File &operator=(File &&other) noexcept;
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    ~File();

    // Every byte, repeating partial writes; a write that accepts no bytes is a failure.
    support::Result<> write_all(std::span<const char> bytes);
    // From the present position to a read of zero bytes.
    support::Result<std::string> read_to_end();
    // Closes now and reports what the close itself says.
    support::Result<> close();

private:
    explicit File(std::intptr_t handle) : handle_(handle) {}
    friend class StagedFile;
    friend class LineFile;
    static support::Result<File> open_regular(const std::filesystem::path &path, bool writing);

    std::intptr_t handle_ = -1; // the system's handle of the open file; -1 for none
};

// A file written line by line: each line by a write of its own, one after the other. A failed
// write loses its line (or the line's rest) and nothing else; the next line is still written.
// Lines may be held and handed to the system together, each still its own write: all are written
// by close() or when the file is dropped.
class LineFile {
public:
    // Created when missing, truncated when present, for writing only.
    static support::Result<LineFile> create(const std::filesystem::path &path);

    LineFile(LineFile &&other) noexcept;
    LineFile &operator=(LineFile &&other) noexcept;
    LineFile(const LineFile &) = delete;
    LineFile &operator=(const LineFile &) = delete;
    ~LineFile();

    void write_line(std::string_view line);
    // Writes what is held and closes the file.
    void close();

private:
    struct Impl;
    explicit LineFile(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The whole content of a file.
support::Result<std::string> read_file(const std::filesystem::path &path);
// The bytes as the file's whole content: created when missing, truncated when present.
support::Result<> write_file(const std::filesystem::path &path, std::string_view bytes);
// Removes a file; a folder is never removed.
support::Result<> remove_file(const std::filesystem::path &path);

// Takes the bytes of a file as they are read.
class ByteSink {
public:
    virtual void take(std::span<const unsigned char> bytes) = 0;

protected:
    ~ByteSink() = default;
};

// What became of reading a file whole for its verification.
enum class ReadOutcome {
    complete,   // every byte went to the sink
    not_a_file, // its attributes cannot be read, or it is not a regular file
    failed,     // it cannot be opened, or a read failed
};

// A folder in which many relative paths are looked up. Held open, so the system does not walk the
// folder's own path again for each of them; when it cannot be held, each relative path is joined
// to the folder's path instead.
class Folder {
public:
    explicit Folder(const std::filesystem::path &path);
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    ~Folder();

private:
    friend ReadOutcome read_for_verification(Folder &, const std::string &,
                                             std::span<unsigned char>, ByteSink &);

    std::intptr_t handle_ = -1; // the system's handle of the open folder; -1 for none
    // The folder's path and a separator, for the fallback, in the system's own form.
    std::filesystem::path::string_type joined_;
    std::size_t base_ = 0;
};

// Reads a file whole for its verification: from its start until a read returns zero bytes (a
// short read does not end it), every read's bytes handed to the sink. The buffer is the caller's,
// kept from file to file. A file that is not regular is never waited on.
ReadOutcome read_for_verification(const std::filesystem::path &path,
                                  std::span<unsigned char> buffer, ByteSink &sink);
// The same for a path relative to the folder, with "/" between its components.
ReadOutcome read_for_verification(Folder &folder, const std::string &relative,
                                  std::span<unsigned char> buffer, ByteSink &sink);

// The text of a path up to and with its last separator ("/" or the system's own): its folder's
// text, empty for a bare name. A view into the path.
std::basic_string_view<std::filesystem::path::value_type>
folder_text(const std::filesystem::path &path);

// The hidden name of a staged file: "." NAME "." 16 random lower-case hex digits ".part".
std::string staged_file_name(std::string_view name_part);
// NAME of a name exactly of that shape, or nothing.
std::optional<std::string_view> staged_name_part(std::string_view name);
// Whether a name could be of that shape in some letter case (it starts with "." and ends with
// ".part" in any case): the cheap test before any comparison with staged names.
bool may_be_staged_name(std::string_view name);

// A file in the making, written beside its target under a hidden name of its own
// (".NAME.<16 hex digits>.part", NAME being the target's name cut to 200 bytes) and put in the
// target's place only once it is written and synced. Until then the target stays as it was; one
// that is dropped uncommitted removes itself, and remove_staged_files removes it when the process
// ends early. A target that names a folder (its name is empty or ".") fails as a folder would.
class StagedFile {
public:
    // name_taken tells whether a candidate path is one that must not be used.
    static support::Result<StagedFile>
    create(const std::filesystem::path &target,
           const std::function<bool(const std::filesystem::path &)> &name_taken);

    StagedFile(StagedFile &&other) noexcept;
    StagedFile &operator=(StagedFile &&other) noexcept;
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;
    ~StagedFile();

    support::Result<> write(std::span<const char> bytes);
    // Commits data and metadata to storage and closes the file.
    support::Result<> sync();
    // Puts the synced file in the target's place.
    support::Result<> replace_target();

    const std::filesystem::path &path() const { return path_; }

private:
    StagedFile(File file, std::filesystem::path path, std::filesystem::path target);
    void discard() noexcept;

    File file_;
    std::filesystem::path path_;
    std::filesystem::path target_;
    std::uint64_t written_ = 0;
    std::uint64_t unflushed_ = 0;
    bool committed_ = false;
    int in_hand_ = -1; // its entry among the files remove_staged_files knows, or -1
};

// Where one download run stages its files. Each folder is looked through once, when the run first
// stages a file there, for staged files that earlier runs left behind (this program's naming
// exactly, and no one writing them); those of a target are removed before its new one is made.
class StagingArea {
public:
    explicit StagingArea(std::function<bool(const std::filesystem::path &)> name_taken = {});

    support::Result<StagedFile> stage(const std::filesystem::path &target);

private:
    std::function<bool(const std::filesystem::path &)> name_taken_;
    // Per folder looked through: its leftovers by the name part of their target.
    std::map<std::filesystem::path, std::multimap<std::string, std::filesystem::path>> leftovers_;
    // The folder of the last target, as the text of the target's path before its name, and its
    // leftovers: the next file of the same folder is known without a path or a map lookup.
    std::filesystem::path::string_type last_folder_;
    std::multimap<std::string, std::filesystem::path> *last_found_ = nullptr;
};

// Removes the staged file of every download in hand, for an end of the process that does not wait
// for them. Safe in a signal handler, and while other threads write.
void remove_staged_files() noexcept;

} // namespace platform
