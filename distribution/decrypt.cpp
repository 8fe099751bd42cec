#include "distribution/decrypt.hpp"

#include <cstdint>
#include <cstring>
#include <memory>

#include <openssl/evp.h>

namespace distribution {
namespace {

constexpr std::size_t block_size = 16;
constexpr std::size_t key_size = 32;

// One fixed detail per kind of failure: the texts must not reveal lengths or offsets.
constexpr const char *key_length_detail = "InvalidLength";
constexpr const char *decryption_detail = "Unpad Error";

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// Decrypts the ciphertext behind the IV into `out` (which may be the ciphertext's own bytes) and
// answers the plaintext's length without its pad.
support::Result<std::size_t> decrypt_into(std::string_view data, std::string_view key,
                                          unsigned char *out) {
    if (data.size() <= block_size)
        return support::fail("Ciphertext too short");
    if (key.size() != key_size)
        return support::fail("Cipher init failed: {}", key_length_detail);

    CipherCtx ctx(EVP_CIPHER_CTX_new());
    const auto *key_bytes = reinterpret_cast<const unsigned char *>(key.data());
    const auto *iv = reinterpret_cast<const unsigned char *>(data.data());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key_bytes, iv) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        return support::fail("Cipher init failed: {}", key_length_detail);

    const std::string_view ciphertext = data.substr(block_size);
    if (ciphertext.size() % block_size != 0)
        return support::fail("Decrypt failed: {}", decryption_detail);

    // Padding is checked below by our own, looser rule, so OpenSSL must leave the pad in place.
    const std::size_t size = ciphertext.size();
    int written = 0;
    int final_written = 0;
    if (size > static_cast<std::size_t>(INT32_MAX - block_size) ||
        EVP_DecryptUpdate(ctx.get(), out, &written,
                          reinterpret_cast<const unsigned char *>(ciphertext.data()),
                          static_cast<int>(size)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out + written, &final_written) != 1 ||
        static_cast<std::size_t>(written + final_written) != size)
        return support::fail("Decrypt failed: {}", decryption_detail);

    const std::size_t pad = out[size - 1];
    if (pad == 0 || pad > size)
        return support::fail("Decrypt failed: {}", decryption_detail);
    for (std::size_t i = size - pad; i < size - 1; ++i)
        if (out[i] != pad)
            return support::fail("Decrypt failed: {}", decryption_detail);
    return size - pad;
}

} // namespace

support::Result<std::string> decrypt_document(std::string_view data, std::string_view key) {
    std::string buffer(data.size() > block_size ? data.substr(block_size) : std::string_view());
    auto length = decrypt_into(data, key, reinterpret_cast<unsigned char *>(buffer.data()));
    if (!length)
        return support::fail_text(std::move(length.error()));
    buffer.resize(*length);
    return buffer;
}

support::Result<std::string> decrypt_document_in_place(std::string &&data, std::string_view key) {
    std::string buffer = std::move(data);
    auto *bytes = reinterpret_cast<unsigned char *>(buffer.data());
    auto length = decrypt_into(buffer, key, bytes + (buffer.size() > block_size ? block_size : 0));
    if (!length)
        return support::fail_text(std::move(length.error()));
    std::memmove(bytes, bytes + block_size, *length);
    buffer.resize(*length);
    return buffer;
}

} // namespace distribution
