#include "distribution/decrypt.hpp"

#include <cstdint>
#include <memory>

#include <openssl/evp.h>

namespace distribution {
namespace {

constexpr std::size_t block_size = 16;
constexpr std::size_t key_size = 32;

// One fixed detail per kind of failure: the texts must not reveal lengths or offsets.
constexpr const char* key_length_detail = "InvalidLength";
constexpr const char* decryption_detail = "Unpad Error";

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

} // namespace

support::Result<std::string> decrypt_document(std::string_view data, std::string_view key) {
    if (data.size() <= block_size) return support::fail("Ciphertext too short");
    if (key.size() != key_size) return support::fail("Cipher init failed: {}", key_length_detail);

    CipherCtx ctx(EVP_CIPHER_CTX_new());
    const auto* key_bytes = reinterpret_cast<const unsigned char*>(key.data());
    const auto* iv = reinterpret_cast<const unsigned char*>(data.data());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key_bytes, iv) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        return support::fail("Cipher init failed: {}", key_length_detail);

    const std::string_view ciphertext = data.substr(block_size);
    if (ciphertext.size() % block_size != 0)
        return support::fail("Decrypt failed: {}", decryption_detail);

    // Padding is checked below by our own, looser rule, so OpenSSL must leave the pad in place.
    std::string buffer(ciphertext);
    auto* bytes = reinterpret_cast<unsigned char*>(buffer.data());
    int written = 0;
    int final_written = 0;
    if (ciphertext.size() > static_cast<std::size_t>(INT32_MAX - block_size) ||
        EVP_DecryptUpdate(ctx.get(), bytes, &written, bytes, static_cast<int>(buffer.size())) !=
            1 ||
        EVP_DecryptFinal_ex(ctx.get(), bytes + written, &final_written) != 1 ||
        static_cast<std::size_t>(written + final_written) != buffer.size())
        return support::fail("Decrypt failed: {}", decryption_detail);

    const std::size_t pad = static_cast<unsigned char>(buffer.back());
    if (pad == 0 || pad > buffer.size())
        return support::fail("Decrypt failed: {}", decryption_detail);
    for (std::size_t i = buffer.size() - pad; i < buffer.size() - 1; ++i)
        if (static_cast<unsigned char>(buffer[i]) != pad)
            return support::fail("Decrypt failed: {}", decryption_detail);
    buffer.resize(buffer.size() - pad);
    return buffer;
}

} // namespace distribution
