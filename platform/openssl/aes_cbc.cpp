/*
 * Runs AES-256-CBC and random-byte generation through libcrypto functions bound at first use
 * rather than linked. crypto() loads the library once and keeps the outcome, and each entry point
 * checks that outcome before calling through lib. Decryption works in place on whole blocks with
 * OpenSSL's padding off, then judges the pad with accepted_pad and returns the length that
 * remains. Encryption returns a new string, padded by OpenSSL only when asked.
 */
#include "platform/aes_cbc.hpp"

#include <climits>
#include <memory>
#include <mutex>
#include <string>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/posix/shared_library.hpp"

namespace platform {
namespace {

// libcrypto is opened on first use, not when the program starts, which it would hold up (the
// HTTP library needs it as well and is opened the same way).
struct CryptoLibrary {
    // Each pointer has the exact type of the function it stands for, so calls through it are
    // checked like direct calls; all stay null until load_crypto binds them.
    decltype(::EVP_CIPHER_CTX_new) *cipher_ctx_new = nullptr;
    decltype(::EVP_CIPHER_CTX_free) *cipher_ctx_free = nullptr;
    decltype(::EVP_CIPHER_CTX_set_padding) *cipher_ctx_set_padding = nullptr;
    decltype(::EVP_aes_256_cbc) *aes_256_cbc = nullptr;
    decltype(::EVP_DecryptInit_ex) *decrypt_init = nullptr;
    decltype(::EVP_DecryptUpdate) *decrypt_update = nullptr;
    decltype(::EVP_DecryptFinal_ex) *decrypt_final = nullptr;
    decltype(::EVP_EncryptInit_ex) *encrypt_init = nullptr;
    decltype(::EVP_EncryptUpdate) *encrypt_update = nullptr;
    decltype(::EVP_EncryptFinal_ex) *encrypt_final = nullptr;
    decltype(::ERR_get_error) *get_error = nullptr;
    decltype(::ERR_error_string_n) *error_string_n = nullptr;
    decltype(::RAND_bytes) *rand_bytes = nullptr;
};
// Filled once by crypto(); read only after it has succeeded.
CryptoLibrary lib;

support::Result<> load_crypto() {
    auto library = posix::SharedLibrary::open(LAUNCHER_CRYPTO_SONAME);
    if (!library)
        return support::fail_text(std::move(library.error()));
    library->bind(lib.cipher_ctx_new, "EVP_CIPHER_CTX_new");
    library->bind(lib.cipher_ctx_free, "EVP_CIPHER_CTX_free");
    library->bind(lib.cipher_ctx_set_padding, "EVP_CIPHER_CTX_set_padding");
    library->bind(lib.aes_256_cbc, "EVP_aes_256_cbc");
    library->bind(lib.decrypt_init, "EVP_DecryptInit_ex");
    library->bind(lib.decrypt_update, "EVP_DecryptUpdate");
    library->bind(lib.decrypt_final, "EVP_DecryptFinal_ex");
    library->bind(lib.encrypt_init, "EVP_EncryptInit_ex");
    library->bind(lib.encrypt_update, "EVP_EncryptUpdate");
    library->bind(lib.encrypt_final, "EVP_EncryptFinal_ex");
    library->bind(lib.get_error, "ERR_get_error");
    library->bind(lib.error_string_n, "ERR_error_string_n");
    library->bind(lib.rand_bytes, "RAND_bytes");
    // Whether the binds took hold is asked once, after all of them were tried; a failure is
    // returned here and kept by crypto().
    if (auto bound = library->bound(); !bound)
        return bound;
    return {};
}

const support::Result<> &crypto() {
    static std::once_flag once;
    static support::Result<> loaded;
    // call_once makes concurrent first callers wait for a single load, and a failed load is kept
    // as well, so the library is never opened a second time.
    std::call_once(once, [] { loaded = load_crypto(); });
    return loaded;
}

// Used only on contexts made after crypto() succeeded; unique_ptr skips its deleter for a null
// pointer.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX *ctx) const { lib.cipher_ctx_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

const unsigned char *bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char *>(text.data());
}

// Reads the oldest queued error of this thread; a longer text is cut to fit the buffer.
std::string last_error() {
    char text[256];
    lib.error_string_n(lib.get_error(), text, sizeof text);
    return text;
}

} // namespace

tl::expected<std::size_t, AesError> aes256_cbc_decrypt(std::string_view key, std::string_view iv,
                                                       std::span<unsigned char> blocks) {
    if (key.size() != aes256_key_size || iv.size() != aes_block_size)
        return aes_key_error();
    // Without the library there is no context: the failure of a context that cannot be made.
    if (!crypto())
        return aes_key_error();
    CipherCtx ctx(lib.cipher_ctx_new());
    if (!ctx ||
        lib.decrypt_init(ctx.get(), lib.aes_256_cbc(), nullptr, bytes(key), bytes(iv)) != 1 ||
        lib.cipher_ctx_set_padding(ctx.get(), 0) != 1)
        return aes_key_error();

    const std::size_t size = blocks.size();
    // OpenSSL counts in int, and a cipher may write up to one block beyond its input, so the limit
    // keeps every count in range; CBC without padding takes whole blocks only.
    if (size % aes_block_size != 0 || size > static_cast<std::size_t>(INT_MAX - aes_block_size))
        return aes_decryption_error();
    // The pad is tested below by our own, looser rule, so OpenSSL must leave it in place.
    int written = 0;
    int final_written = 0;
    // Together the two calls must account for every input byte, written in place over blocks
    // itself.
    if (lib.decrypt_update(ctx.get(), blocks.data(), &written, blocks.data(),
                           static_cast<int>(size)) != 1 ||
        lib.decrypt_final(ctx.get(), blocks.data() + written, &final_written) != 1 ||
        static_cast<std::size_t>(written + final_written) != size)
        return aes_decryption_error();

    // With 32 bytes and an accepted pad of 5, the caller gets 27 plaintext bytes at the front of
    // blocks.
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
    if (const auto &loaded = crypto(); !loaded)
        return support::fail("encryption failed: {}", loaded.error());
    CipherCtx ctx(lib.cipher_ctx_new());
    // One spare block covers the padding: 32 plaintext bytes come out as 48 when padded, and as 32
    // when not.
    std::string out(plaintext.size() + aes_block_size, '\0');
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    int written = 0;
    int final_written = 0;
    if (!ctx ||
        lib.encrypt_init(ctx.get(), lib.aes_256_cbc(), nullptr, bytes(key), bytes(iv)) != 1 ||
        lib.cipher_ctx_set_padding(ctx.get(), pad ? 1 : 0) != 1 ||
        lib.encrypt_update(ctx.get(), o, &written, bytes(plaintext),
                           static_cast<int>(plaintext.size())) != 1 ||
        lib.encrypt_final(ctx.get(), o + written, &final_written) != 1)
        return support::fail("encryption failed: {}", last_error());
    // The spare block is dropped when it goes unused.
    out.resize(static_cast<std::size_t>(written + final_written));
    return out;
}

support::Result<std::string> random_bytes(std::size_t count) {
    if (const auto &loaded = crypto(); !loaded)
        return support::fail("no random bytes: {}", loaded.error());
    std::string out(count, '\0');
    // The count is checked before it is narrowed to the int that RAND_bytes takes.
    if (count > static_cast<std::size_t>(INT_MAX) ||
        lib.rand_bytes(reinterpret_cast<unsigned char *>(out.data()), static_cast<int>(count)) != 1)
        return support::fail("no random bytes: {}", last_error());
    return out;
}

} // namespace platform
