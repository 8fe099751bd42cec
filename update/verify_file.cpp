#include "update/verify_file.hpp"

#include <cerrno>
#include <cstdint>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <xxhash.h>

#include "support/text.hpp"

namespace update {
namespace {

constexpr std::size_t buffer_size = 65536;

FileVerification missing() {
    return {true, "missing"};
}
FileVerification error() {
    return {true, "error"};
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

struct StateFree {
    void operator()(XXH32_state_t *state) const { XXH32_freeState(state); }
};

// Allocating (and zeroing) the buffer and the hash state for every file is a measurable share of
// the cost of a small one; each thread keeps one of each.
struct HashScratch {
    std::unique_ptr<unsigned char[]> buffer{new unsigned char[buffer_size]};
    std::unique_ptr<XXH32_state_t, StateFree> state{XXH32_createState()};
};

HashScratch &scratch() {
    thread_local HashScratch kept;
    return kept;
}

// A failed open is "missing" when the attributes cannot be read either, "error" when they can.
FileVerification classify_open_failure(int dir_fd, const char *path) {
    struct stat attributes {};
    if (::fstatat(dir_fd, path, &attributes, 0) != 0 || !S_ISREG(attributes.st_mode))
        return missing();
    return error();
}

// One read, retried when a signal interrupts it.
ssize_t read_some(int fd, unsigned char *buffer) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, buffer_size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// The file's xxHash32 digest, or false when a read fails. Only a read of zero bytes ends the
// file: a short read does not.
bool hash_file(int fd, std::uint32_t &digest) {
    HashScratch &kept = scratch();
    if (!kept.buffer || !kept.state)
        return false;
    unsigned char *buffer = kept.buffer.get();
    XXH32_state_t *state = kept.state.get();
    if (XXH32_reset(state, 0) != XXH_OK)
        return false;
    for (;;) {
        const ssize_t got = read_some(fd, buffer);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        XXH32_update(state, buffer, static_cast<std::size_t>(got));
    }
    digest = XXH32_digest(state);
    return true;
}

std::string hex_digest(std::uint32_t digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = digits[digest & 0xF];
        digest >>= 4;
    }
    return text;
}

bool is_lower_hex(std::string_view text) {
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

} // namespace

std::string expected_hash_text(std::string_view hash) {
    // Nearly every listed hash is already lower-case hex, which both steps leave as it is.
    if (is_lower_hex(hash))
        return std::string(hash);
    return std::string(support::trim_white_space(support::to_lower(hash)));
}

FileVerification verify_file(const std::filesystem::path &path,
                             const distribution::FileEntry &entry) {
    return verify_native_file(path.c_str(), entry);
}

FileVerification verify_native_file(const char *native, const distribution::FileEntry &entry) {
    return verify_native_file_expecting(native, expected_hash_text(entry.hash));
}

FileVerification verify_native_file_expecting(const char *native, std::string_view expected_text) {
    return verify_file_at(AT_FDCWD, native, expected_text);
}

FileVerification verify_file_at(int dir_fd, const char *path, std::string_view expected_text) {
    // One open plus fstat instead of stat-then-open: the per-file cost decides checks of many
    // small files. O_NONBLOCK keeps a FIFO at the path from blocking the open; it changes nothing
    // for regular files.
    Fd fd(::openat(dir_fd, path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        return classify_open_failure(dir_fd, path);

    struct stat attributes {};
    if (::fstat(fd.get(), &attributes) != 0 || !S_ISREG(attributes.st_mode))
        return missing();

    std::uint32_t digest = 0;
    if (!hash_file(fd.get(), digest))
        return error();

    FileVerification result;
    result.actual = hex_digest(digest);
    result.needs_update = result.actual != expected_text;
    return result;
}

} // namespace update
