#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace testing_support {

// Encrypts a document the way the distribution server does: a random IV, then AES-256-CBC with
// PKCS#7 padding. key must be 32 bytes.
inline std::string encrypt_document(std::string_view plaintext, std::string_view key,
                                    std::string iv = {}) {
    if (iv.empty()) {
        iv.resize(16);
        RAND_bytes(reinterpret_cast<unsigned char *>(iv.data()), 16);
    }
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    std::string out = iv;
    out.resize(16 + plaintext.size() + 16);
    int written = 0;
    int final_written = 0;
    const auto *k = reinterpret_cast<const unsigned char *>(key.data());
    const auto *v = reinterpret_cast<const unsigned char *>(iv.data());
    auto *o = reinterpret_cast<unsigned char *>(out.data() + 16);
    if (EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, k, v) != 1 ||
        EVP_EncryptUpdate(ctx, o, &written,
                          reinterpret_cast<const unsigned char *>(plaintext.data()),
                          static_cast<int>(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx, o + written, &final_written) != 1) {
        EVP_CIPHER_CTX_free(ctx);
        throw std::runtime_error("encryption failed");
    }
    EVP_CIPHER_CTX_free(ctx);
    out.resize(16 + static_cast<std::size_t>(written + final_written));
    return out;
}

// A fixed 32-byte key for tests (not the product's key).
inline constexpr std::string_view test_key = "0123456789abcdefghijklmnopqrstuv";

} // namespace testing_support
