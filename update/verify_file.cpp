#include "update/verify_file.hpp"

#include <cerrno>
#include <cstdint>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <xxhash.h>

#include "support/text.hpp"

namespace update {
namespace {

constexpr std::size_t buffer_size = 65536;

FileVerification missing() { return {true, "missing"}; }
FileVerification error() { return {true, "error"}; }

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

struct StateFree {
    void operator()(XXH32_state_t* state) const { XXH32_freeState(state); }
};

// A failed open is "missing" when the attributes cannot be read either, "error" when they can.
FileVerification classify_open_failure(const char* path) {
    struct stat attributes {};
    if (::stat(path, &attributes) != 0 || !S_ISREG(attributes.st_mode)) return missing();
    return error();
}

// The file's xxHash32 digest, or nothing when a read fails.
bool hash_file(int fd, std::uint32_t& digest) {
    const std::unique_ptr<XXH32_state_t, StateFree> state(XXH32_createState());
    if (!state || XXH32_reset(state.get(), 0) != XXH_OK) return false;
    const auto buffer = std::make_unique<unsigned char[]>(buffer_size); // zero-filled
    for (;;) {
        const ssize_t got = ::read(fd, buffer.get(), buffer_size);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) break;
        XXH32_update(state.get(), buffer.get(), static_cast<std::size_t>(got));
    }
    digest = XXH32_digest(state.get());
    return true;
}

} // namespace

std::string expected_hash_text(std::string_view hash) {
    return std::string(support::trim_white_space(support::to_lower(hash)));
}

FileVerification verify_file(const std::filesystem::path& path, const distribution::FileEntry& entry) {
    return verify_native_file(path.c_str(), entry);
}

FileVerification verify_native_file(const char* native, const distribution::FileEntry& entry) {
    // One open plus fstat instead of stat-then-open: the per-file cost decides checks of many
    // small files. O_NONBLOCK keeps a FIFO at the path from blocking the open; it changes nothing
    // for regular files.
    Fd fd(::open(native, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) return classify_open_failure(native);

    struct stat attributes {};
    if (::fstat(fd.get(), &attributes) != 0 || !S_ISREG(attributes.st_mode)) return missing();

    std::uint32_t digest = 0;
    if (!hash_file(fd.get(), digest)) return error();

    FileVerification result;
    result.actual = fmt::format("{:08x}", digest);
    result.needs_update = result.actual != expected_hash_text(entry.hash);
    return result;
}

} // namespace update
