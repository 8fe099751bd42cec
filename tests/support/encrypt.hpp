#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/aes_cbc.hpp"

namespace testing_support {

// Encrypts a document the way the distribution server does: a random IV, then AES-256-CBC with
// PKCS#7 padding. key must be 32 bytes.
inline std::string encrypt_document(std::string_view plaintext, std::string_view key,
                                    std::string iv = {}) {
    if (iv.empty()) {
        auto random = platform::random_bytes(platform::aes_block_size);
        if (!random)
            throw std::runtime_error(random.error());
        iv = std::move(*random);
    }
    auto encrypted = platform::aes256_cbc_encrypt(plaintext, key, iv);
    if (!encrypted)
        throw std::runtime_error("encryption failed: " + encrypted.error());
    return iv + *encrypted;
}

// A fixed 32-byte key for tests (not the product's key).
inline constexpr std::string_view test_key = "0123456789abcdefghijklmnopqrstuv";

} // namespace testing_support
