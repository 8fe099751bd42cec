/*
 * Hashes a local file with 32-bit xxHash (seed 0) and compares the eight-digit lower-case hex
 * digest with an expected text. Both entry points go through verify_with, which borrows the
 * calling thread's buffer and hash state. The platform read fills the buffer and passes each chunk
 * to the scratch's take, which feeds the state. A path that is not a file reads as "missing" and
 * any setup or read failure as "error"; both count as needing an update.
 */
#include "update/verify_file.hpp"

#include <cstdint>
#include <memory>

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

struct StateFree {
    void operator()(XXH32_state_t *state) const { XXH32_freeState(state); }
};

// Allocating (and zeroing) the buffer and the hash state for every file is a measurable share of
// the cost of a small one; each thread keeps one of each.
struct HashScratch final : platform::ByteSink {
    std::unique_ptr<unsigned char[]> buffer{new unsigned char[buffer_size]};
    std::unique_ptr<XXH32_state_t, StateFree> state{XXH32_createState()};

    // Called by the platform read for each chunk, so the digest covers the whole file in order.
    void take(std::span<const unsigned char> bytes) override {
        XXH32_update(state.get(), bytes.data(), bytes.size());
    }
};

HashScratch &scratch() {
    thread_local HashScratch kept;
    return kept;
}

std::string hex_digest(std::uint32_t digest);

template <class Read> FileVerification verify_with(std::string_view expected_text, Read &&read) {
    HashScratch &kept = scratch();
    // Every file this thread checks shares the state, so it must be reset with seed 0 first. A
    // failed allocation leaves a null pointer and gives "error".
    if (!kept.buffer || !kept.state || XXH32_reset(kept.state.get(), 0) != XXH_OK)
        return error();
    switch (read(std::span<unsigned char>(kept.buffer.get(), buffer_size), kept)) {
    case platform::ReadOutcome::not_a_file:
        return missing();
    case platform::ReadOutcome::failed:
        return error();
    case platform::ReadOutcome::complete:
        break;
    }
    FileVerification result;
    result.actual = hex_digest(XXH32_digest(kept.state.get()));
    // The comparison is exact: digest 0x1A2B gives "00001a2b", so an expected "1a2b" needs an
    // update.
    result.needs_update = result.actual != expected_text;
    return result;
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
    // For " AB12 ", lowering gives " ab12 " and trimming then gives "ab12".
    return std::string(support::trim_white_space(support::to_lower(hash)));
}

FileVerification verify_file(const std::filesystem::path &path,
                             const distribution::FileEntry &entry) {
    return verify_with(expected_hash_text(entry.hash), [&](auto buffer, auto &sink) {
        return platform::read_for_verification(path, buffer, sink);
    });
}

FileVerification verify_file_in(platform::Folder &folder, const std::string &relative,
                                std::string_view expected_text) {
    return verify_with(expected_text, [&](auto buffer, auto &sink) {
        return platform::read_for_verification(folder, relative, buffer, sink);
    });
}

} // namespace update
