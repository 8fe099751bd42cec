/*
 * Builds and recognizes the hidden names that staged files carry, reads and writes whole files
 * through File, and gives StagedFile its move and drop behavior. A moved-from StagedFile is left
 * committed and with no entry in hand, so dropping it does not remove the file its new owner now
 * holds.
 */
#include "platform/file.hpp"

#include <random>
#include <utility>

// What every backend's files share: whole files through File, the staged files' naming, and a
// staged file as a value.
namespace platform {
namespace {

constexpr std::size_t suffix_digits = 16;
constexpr std::string_view staged_extension = ".part";

} // namespace

std::basic_string_view<std::filesystem::path::value_type>
folder_text(const std::filesystem::path &path) {
    using Char = std::filesystem::path::value_type;
    // The trailing zero ends the set as a C string for find_last_of; where the system's separator
    // is '/', it simply appears twice.
    constexpr Char separators[] = {Char('/'), std::filesystem::path::preferred_separator, Char(0)};
    const std::basic_string_view<Char> text = path.native();
    const auto last = text.find_last_of(separators);
    // For "a/b.txt" last is 1, giving "a/"; for "b.txt" nothing is found and the view is empty.
    return last == text.npos ? text.substr(0, 0) : text.substr(0, last + 1);
}

// Written piece by piece: every downloaded file gets one.
std::string staged_file_name(std::string_view name_part) {
    static constexpr char hex[] = "0123456789abcdef";
    // Seeded once per thread, so threads never share generator state.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uint64_t suffix = generator();
    char digits[suffix_digits];
    // Fills from the last digit backward, one nibble at a time: the lowest nibble lands rightmost,
    // and 16 nibbles use all 64 bits.
    for (std::size_t i = suffix_digits; i-- > 0; suffix >>= 4)
        digits[i] = hex[suffix & 0xF];
    std::string name;
    name.reserve(1 + name_part.size() + 1 + suffix_digits + staged_extension.size());
    name += '.';
    name += name_part;
    name += '.';
    name.append(digits, suffix_digits);
    name += staged_extension;
    return name;
}

std::optional<std::string_view> staged_name_part(std::string_view name) {
    const std::size_t tail = 1 + suffix_digits + staged_extension.size();
    // The tail is 1+16+5 = 22, so the shortest accepted name is 24 characters: a leading dot, at
    // least one character of NAME, then the tail. An empty NAME is refused.
    if (name.size() < 1 + 1 + tail || name.front() != '.' || !name.ends_with(staged_extension))
        return std::nullopt;
    const std::size_t dot = name.size() - tail;
    if (name[dot] != '.')
        return std::nullopt;
    for (const char c : name.substr(dot + 1, suffix_digits))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return std::nullopt;
    // For ".a.0123456789abcdef.part" dot is 2 and the result is "a".
    return name.substr(1, dot - 1);
}

bool may_be_staged_name(std::string_view name) {
    // The name must be longer than ".part", so ".part" alone is refused.
    if (name.size() <= staged_extension.size() || name.front() != '.')
        return false;
    const auto tail = name.substr(name.size() - staged_extension.size());
    for (std::size_t i = 0; i < staged_extension.size(); ++i) {
        const char c = tail[i];
        // Folds only ASCII capitals before comparing with the lower-case extension.
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != staged_extension[i])
            return false;
    }
    return true;
}

support::Result<std::string> read_file(const std::filesystem::path &path) {
    auto file = File::open_for_reading(path);
    if (!file)
        return support::fail_text(std::move(file.error()));
    return file->read_to_end();
}

support::Result<> write_file(const std::filesystem::path &path, std::string_view bytes) {
    auto file = File::create_for_writing(path);
    if (!file)
        return support::fail_text(std::move(file.error()));
    // A failed write is returned as it is, and close is never reached.
    if (auto written = file->write_all(bytes); !written)
        return written;
    return file->close();
}

StagedFile::StagedFile(File file, std::filesystem::path path, std::filesystem::path target)
    : file_(std::move(file)), path_(std::move(path)), target_(std::move(target)) {}

StagedFile::StagedFile(StagedFile &&other) noexcept
    : file_(std::move(other.file_)), path_(std::move(other.path_)),
      target_(std::move(other.target_)), written_(other.written_), unflushed_(other.unflushed_),
      committed_(std::exchange(other.committed_, true)),
      in_hand_(std::exchange(other.in_hand_, -1)) {}

StagedFile &StagedFile::operator=(StagedFile &&other) noexcept {
    if (this != &other) {
        // Drops this object's own staged file before taking over the other's.
        discard();
        file_ = std::move(other.file_);
        path_ = std::move(other.path_);
        target_ = std::move(other.target_);
        written_ = other.written_;
        unflushed_ = other.unflushed_;
        committed_ = std::exchange(other.committed_, true);
        in_hand_ = std::exchange(other.in_hand_, -1);
    }
    return *this;
}

StagedFile::~StagedFile() {
    discard();
}

} // namespace platform
