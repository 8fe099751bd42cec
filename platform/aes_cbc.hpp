#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "support/result.hpp"

namespace platform {

inline constexpr std::size_t aes_block_size = 16;
inline constexpr std::size_t aes256_key_size = 32;

// The cipher's two fixed detail texts: they carry no length or offset.
inline constexpr std::string_view aes_key_length_detail = "InvalidLength";
inline constexpr std::string_view aes_decryption_detail = "Unpad Error";

enum class AesFailure {
    key_or_iv_length, // a key of other than 32 bytes or a vector of other than 16
    decryption,       // not whole blocks, or a pad that is not accepted
};

struct AesError {
    AesFailure failure;
    std::string_view detail; // one of the two detail texts above
};

// The two failures, as every backend answers them.
inline tl::unexpected<AesError> aes_key_error() {
    return tl::make_unexpected(AesError{AesFailure::key_or_iv_length, aes_key_length_detail});
}
inline tl::unexpected<AesError> aes_decryption_error() {
    return tl::make_unexpected(AesError{AesFailure::decryption, aes_decryption_detail});
}

// AES-256-CBC decryption of `blocks` in place, then the PKCS#7 pad removed: answers the length of
// the plaintext at the start of `blocks`. The key and vector are tested before the block count.
// The pad value n is accepted from 1 up to the whole decrypted length (not only up to one block),
// when the n - 1 bytes before the last also hold n. Any thread.
tl::expected<std::size_t, AesError> aes256_cbc_decrypt(std::string_view key, std::string_view iv,
                                                       std::span<unsigned char> blocks);

// AES-256-CBC encryption with a PKCS#7 pad of 1 to 16 bytes, for the writers of documents.
// Without the pad, the plaintext must be whole blocks. Any thread.
support::Result<std::string> aes256_cbc_encrypt(std::string_view plaintext, std::string_view key,
                                                std::string_view iv, bool pad = true);

// Bytes from the system's cryptographic random source (initialisation vectors).
support::Result<std::string> random_bytes(std::size_t count);

// The accepted pad's length at the end of decrypted blocks, or nothing (the rule above).
inline std::optional<std::size_t> accepted_pad(std::span<const unsigned char> decrypted) {
    if (decrypted.empty())
        return std::nullopt;
    const std::size_t pad = decrypted.back();
    if (pad == 0 || pad > decrypted.size())
        return std::nullopt;
    for (std::size_t i = decrypted.size() - pad; i + 1 < decrypted.size(); ++i)
        if (decrypted[i] != pad)
            return std::nullopt;
    return pad;
}

} // namespace platform
