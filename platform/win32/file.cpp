#include "platform/file.hpp"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include <windows.h>

#include "platform/path_text.hpp"
#include "platform/win32/text.hpp"

namespace platform {
namespace {

// Other processes may read, write and delete what we hold open: a game or a virus scanner that
// looks at a file never fails because of us, nor we because of it.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Room for the prefix and suffix within the usual 255-unit name limit.
constexpr std::size_t max_name_part = 200;
// One read or write call's largest piece.
constexpr DWORD max_piece = 1u << 30;

HANDLE handle_of(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

std::intptr_t id_of(HANDLE handle) {
    return reinterpret_cast<std::intptr_t>(handle);
}

tl::unexpected<std::string> fail_code(DWORD code) {
    return support::fail_text(win32::os_error_text(code));
}

tl::unexpected<std::string> fail_last() {
    return fail_code(GetLastError());
}

void close_handle(std::intptr_t handle) {
    if (handle != -1)
        CloseHandle(handle_of(handle));
}

// A file on a disk that is not a folder: a device (a console, a serial port, a pipe) never is.
bool is_regular(HANDLE handle) {
    if (GetFileType(handle) != FILE_TYPE_DISK)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(handle, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The part of a staged file's name that comes from its target, cut where a character ends.
std::string name_part(const std::filesystem::path &target) {
    std::string name = path_to_utf8(target.filename()).value_or(std::string());
    if (name.size() > max_name_part) {
        std::size_t end = max_name_part;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
            --end;
        name.resize(end);
    }
    return name;
}

// The staged files in hand, kept where the console's control handler can reach them without a
// lock: fixed slots, each a path that is published before the file is created and withdrawn once
// it is gone or in place.
// The states side by side, apart from the paths: a look at every state (at each end of the
// process) touches one page, not one per slot.
struct InHand {
    std::atomic<int> state[32]{}; // 0 free, 1 being filled, 2 holds a staged file's path
    wchar_t path[32][4096]{};
};
// Zeroed by the loader, not by code at start, which would fault in a page per slot.
constinit InHand in_hand;

int hold_in_hand(const std::filesystem::path &path) {
    const std::wstring &native = path.native();
    if (native.size() >= std::size(in_hand.path[0]))
        return -1;
    for (int i = 0; i < static_cast<int>(std::size(in_hand.state)); ++i) {
        int free = 0;
        if (!in_hand.state[i].compare_exchange_strong(free, 1))
            continue;
        std::memcpy(in_hand.path[i], native.c_str(), (native.size() + 1) * sizeof(wchar_t));
        in_hand.state[i].store(2);
        return i;
    }
    return -1; // past every slot, an early end leaves it to the next run's sweep
}

void let_go(int &slot) {
    if (slot >= 0)
        in_hand.state[slot].store(0);
    slot = -1;
}

// Removes a staged file that nobody has open: a writer keeps its handle for as long as it writes,
// and an open that shares nothing fails while any other handle exists.
void remove_unless_written(const std::filesystem::path &path) {
    const HANDLE file = CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    if (is_regular(file)) {
        FILE_DISPOSITION_INFO remove{TRUE};
        SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove);
    }
    CloseHandle(file);
}

// A failed open is "not a file" when the attributes (links followed) cannot be read either, or
// name something else than a regular file; a failure when they can.
ReadOutcome classify_open_failure(const wchar_t *path) {
    const HANDLE attributes = CreateFileW(path, FILE_READ_ATTRIBUTES, share_all, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (attributes == INVALID_HANDLE_VALUE)
        return ReadOutcome::not_a_file;
    const bool regular = is_regular(attributes);
    CloseHandle(attributes);
    return regular ? ReadOutcome::failed : ReadOutcome::not_a_file;
}

ReadOutcome read_at(const wchar_t *path, std::span<unsigned char> buffer, ByteSink &sink) {
    const HANDLE file = CreateFileW(path, GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return classify_open_failure(path);
    // A console or another device is never read: it could wait for input.
    if (!is_regular(file)) {
        CloseHandle(file);
        return ReadOutcome::not_a_file;
    }
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), max_piece));
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer.data(), piece, &got, nullptr)) {
            CloseHandle(file);
            return ReadOutcome::failed;
        }
        if (got == 0)
            break;
        sink.take(buffer.first(got));
    }
    CloseHandle(file);
    return ReadOutcome::complete;
}

} // namespace

File::File(File &&other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

File &File::operator=(File &&other) noexcept {
    if (this != &other) {
        close_handle(handle_);
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

File::~File() {
    close_handle(handle_);
}

// Opened as it is and truncated only once it proves a regular file, so a device or a folder at
// the path is left as it was.
support::Result<File> File::open_regular(const std::filesystem::path &path, bool writing) {
    const HANDLE handle =
        CreateFileW(path.c_str(), writing ? GENERIC_WRITE : GENERIC_READ, share_all, nullptr,
                    writing ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return fail_last();
    File file(id_of(handle));
    if (!is_regular(handle))
        return support::fail("Not a regular file");
    if (writing && !SetEndOfFile(handle))
        return fail_last();
    return file;
}

support::Result<File> File::open_for_reading(const std::filesystem::path &path) {
    return open_regular(path, false);
}

support::Result<File> File::create_for_writing(const std::filesystem::path &path) {
    return open_regular(path, true);
}

support::Result<> File::write_all(std::span<const char> bytes) {
    const HANDLE handle = handle_of(handle_);
    while (!bytes.empty()) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), max_piece));
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), piece, &written, nullptr))
            return fail_last();
        if (written == 0)
            return support::fail("the file accepted no bytes");
        bytes = bytes.subspan(written);
    }
    return {};
}

support::Result<std::string> File::read_to_end() {
    const HANDLE handle = handle_of(handle_);
    std::string content;
    char chunk[16384];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(handle, chunk, sizeof chunk, &got, nullptr))
            return fail_last();
        if (got == 0)
            return content;
        content.append(chunk, got);
    }
}

support::Result<> File::close() {
    const std::intptr_t handle = std::exchange(handle_, -1);
    if (handle != -1 && !CloseHandle(handle_of(handle)))
        return fail_last();
    return {};
}

support::Result<> remove_file(const std::filesystem::path &path) {
    // DeleteFileW refuses a folder.
    if (!DeleteFileW(path.c_str()))
        return fail_last();
    return {};
}

// No relative open against a folder handle in this API: each path is joined to the folder's.
Folder::Folder(const std::filesystem::path &path) : joined_(path.native()) {
    if (!joined_.empty() && joined_.back() != L'\\' && joined_.back() != L'/')
        joined_ += L'\\';
    base_ = joined_.size();
}

Folder::~Folder() = default;

ReadOutcome read_for_verification(const std::filesystem::path &path,
                                  std::span<unsigned char> buffer, ByteSink &sink) {
    return read_at(path.c_str(), buffer, sink);
}

ReadOutcome read_for_verification(Folder &folder, const std::string &relative,
                                  std::span<unsigned char> buffer, ByteSink &sink) {
    folder.joined_.resize(folder.base_);
    folder.joined_ += path_from_utf8(relative).native();
    return read_at(folder.joined_.c_str(), buffer, sink);
}

void StagedFile::discard() noexcept {
    (void)file_.close();
    if (!committed_ && !path_.empty()) {
        DeleteFileW(path_.c_str());
        committed_ = true;
    }
    let_go(in_hand_);
}

support::Result<StagedFile>
StagedFile::create(const std::filesystem::path &target,
                   const std::function<bool(const std::filesystem::path &)> &name_taken) {
    const auto folder = target.parent_path();
    const std::string name = name_part(target);
    // What the direct creation of a file at such a path would answer.
    if (name.empty() || name == "." || name == "..")
        return fail_code(ERROR_ACCESS_DENIED);

    for (int attempt = 0; attempt < 16; ++attempt) {
        auto candidate = folder / path_from_utf8(staged_file_name(name));
        if (name_taken && name_taken(candidate))
            continue;
        // Known before it exists, so that no early end can miss it.
        int slot = hold_in_hand(candidate);
        // The open handle is what keeps another run's sweep away while it is written.
        const HANDLE handle = CreateFileW(candidate.c_str(), GENERIC_WRITE, share_all, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            let_go(slot);
            if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)
                continue;
            return fail_code(code);
        }
        StagedFile staged(File(id_of(handle)), std::move(candidate), target);
        staged.in_hand_ = slot;
        return staged;
    }
    return fail_code(ERROR_FILE_EXISTS);
}

support::Result<> StagedFile::write(std::span<const char> bytes) {
    if (auto written = file_.write_all(bytes); !written)
        return written;
    written_ += bytes.size();
    return {};
}

support::Result<> StagedFile::sync() {
    if (!FlushFileBuffers(handle_of(file_.handle_)))
        return fail_last();
    return file_.close();
}

support::Result<> StagedFile::replace_target() {
    if (!MoveFileExW(path_.c_str(), target_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail_last();
    committed_ = true;
    let_go(in_hand_);
    return {};
}

StagingArea::StagingArea(std::function<bool(const std::filesystem::path &)> name_taken)
    : name_taken_(std::move(name_taken)) {}

support::Result<StagedFile> StagingArea::stage(const std::filesystem::path &target) {
    // Files of one folder mostly come one after the other: the last folder is known by its text.
    const std::wstring_view text_of_folder = folder_text(target);
    if (!last_found_ || text_of_folder != last_folder_) {
        const auto folder = target.parent_path();
        auto [place, first_visit] = leftovers_.try_emplace(folder);
        auto &found = place->second;
        if (first_visit) {
            const auto pattern = (folder.empty() ? std::filesystem::path(L".") : folder) / L"*";
            WIN32_FIND_DATAW item{};
            const HANDLE listing = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &item,
                                                    FindExSearchNameMatch, nullptr, 0);
            if (listing != INVALID_HANDLE_VALUE) {
                do {
                    if (item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                        continue;
                    const auto name = path_to_utf8(std::filesystem::path(item.cFileName));
                    if (!name)
                        continue;
                    if (const auto part = staged_name_part(*name))
                        found.emplace(std::string(*part), folder / item.cFileName);
                } while (FindNextFileW(listing, &item));
                FindClose(listing);
            }
        }
        last_folder_.assign(text_of_folder);
        last_found_ = &found;
    }
    auto &found = *last_found_;
    if (!found.empty()) {
        const auto [first, last] = found.equal_range(name_part(target));
        for (auto leftover = first; leftover != last; ++leftover)
            remove_unless_written(leftover->second);
        found.erase(first, last);
    }
    return StagedFile::create(target, name_taken_);
}

void remove_staged_files() noexcept {
    // Our own handles share deletion: the name goes at once, or (where the system keeps an open
    // file's name) when the ending process closes them.
    for (std::size_t i = 0; i < std::size(in_hand.state); ++i)
        if (in_hand.state[i].load() == 2)
            DeleteFileW(in_hand.path[i]);
}

} // namespace platform
