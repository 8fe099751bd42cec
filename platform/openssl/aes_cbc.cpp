#include "platform/aes_cbc.hpp"

#include <climits>
#include <memory>
#include <string>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace platform {
namespace {

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

const unsigned char *bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char *>(text.data());
}

std::string last_error() {
    char text[256];
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    return text;
}

} // namespace

tl::expected<std::size_t, AesError> aes256_cbc_decrypt(std::string_view key, std::string_view iv,
                                                       std::span<unsigned char> blocks) {
    if (key.size() != aes256_key_size || iv.size() != aes_block_size)
        return aes_key_error();
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx ||
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, bytes(key), bytes(iv)) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        return aes_key_error();

    const std::size_t size = blocks.size();
    if (size % aes_block_size != 0 || size > static_cast<std::size_t>(INT_MAX - aes_block_size))
        return aes_decryption_error();
    // The pad is tested below by our own, looser rule, so OpenSSL must leave it in place.
    int written = 0;
    int final_written = 0;
    if (EVP_DecryptUpdate(ctx.get(), blocks.data(), &written, blocks.data(),
                          static_cast<int>(size)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), blocks.data() + written, &final_written) != 1 ||
        static_cast<std::size_t>(written + final_written) != size)
        return aes_decryption_error();

    const auto pad = accepted_pad(blocks);
    if (!pad)
        return aes_decryption_error();
    return size - *pad;
}

support::Result<std::string> aes256_cbc_encrypt(std::string_view plaintext, std::string_view key,
                                                std::string_view iv, bool pad) {
    if (key.size() != aes256_key_size || iv.size() != aes_block_size)
        return support::fail("{}", aes_key_length_detail);
    if (!pad && plaintext.size() % aes_block_size != 0)
        return support::fail("plaintext is not whole blocks");
    if (plaintext.size() > static_cast<std::size_t>(INT_MAX - 2 * aes_block_size))
        return support::fail("plaintext too long");
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    std::string out(plaintext.size() + aes_block_size, '\0');
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    int written = 0;
    int final_written = 0;
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, bytes(key), bytes(iv)) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), pad ? 1 : 0) != 1 ||
        EVP_EncryptUpdate(ctx.get(), o, &written, bytes(plaintext),
                          static_cast<int>(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), o + written, &final_written) != 1)
        return support::fail("encryption failed: {}", last_error());
    out.resize(static_cast<std::size_t>(written + final_written));
    return out;
}

support::Result<std::string> random_bytes(std::size_t count) {
    std::string out(count, '\0');
    if (count > static_cast<std::size_t>(INT_MAX) ||
        RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), static_cast<int>(count)) != 1)
        return support::fail("no random bytes: {}", last_error());
    return out;
}

} // namespace platform
