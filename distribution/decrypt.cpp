/*
 * Decrypts AES-256-CBC documents laid out as an IV of one cipher block followed by the ciphertext.
 * Both entry points go through decrypt_into. It moves the ciphertext into the output buffer unless
 * it already sits there, decrypts it in place through platform::aes256_cbc_decrypt and answers the
 * length without padding. decrypt_document writes into a fresh buffer sized to the ciphertext. The
 * in-place variant reuses the caller's string: it decrypts behind the IV, then shifts the
 * plaintext down over the IV and trims the string.
 */
#include "distribution/decrypt.hpp"

#include <cstring>

#include "platform/aes_cbc.hpp"

namespace distribution {
namespace {

constexpr std::size_t iv_size = platform::aes_block_size;

// Decrypts the ciphertext behind the IV into `out` (which may be the ciphertext's own bytes) and
// answers the plaintext's length without its pad.
support::Result<std::size_t> decrypt_into(std::string_view data, std::string_view key,
                                          unsigned char *out) {
    // Data of exactly one block holds an IV and no ciphertext, so sizes up to and including
    // iv_size fail.
    if (data.size() <= iv_size)
        return support::fail("Ciphertext too short");
    const std::string_view ciphertext = data.substr(iv_size);
    // When `out` already points at the ciphertext, as in decrypt_document_in_place, the copy is
    // skipped.
    if (reinterpret_cast<const unsigned char *>(ciphertext.data()) != out)
        std::memcpy(out, ciphertext.data(), ciphertext.size());
    auto length = platform::aes256_cbc_decrypt(key, data.substr(0, iv_size),
                                               std::span<unsigned char>(out, ciphertext.size()));
    if (!length) {
        // A key or IV of the wrong length is reported as an init failure. Every other cipher
        // failure, padding included, is reported as a decrypt failure.
        if (length.error().failure == platform::AesFailure::key_or_iv_length)
            return support::fail("Cipher init failed: {}", length.error().detail);
        return support::fail("Decrypt failed: {}", length.error().detail);
    }
    return *length;
}

} // namespace

support::Result<std::string> decrypt_document(std::string_view data, std::string_view key) {
    // The buffer is sized to the ciphertext. It is empty when the data is too short, and
    // decrypt_into then fails before writing anything.
    std::string buffer(data.size() > iv_size ? data.size() - iv_size : 0, '\0');
    auto length = decrypt_into(data, key, reinterpret_cast<unsigned char *>(buffer.data()));
    if (!length)
        return support::fail_text(std::move(length.error()));
    buffer.resize(*length);
    return buffer;
}

support::Result<std::string> decrypt_document_in_place(std::string &&data, std::string_view key) {
    std::string buffer = std::move(data);
    auto *bytes = reinterpret_cast<unsigned char *>(buffer.data());
    // For short data the pointer is the string's own start, but decrypt_into rejects that size
    // before touching it.
    auto length = decrypt_into(buffer, key, bytes + (buffer.size() > iv_size ? iv_size : 0));
    if (!length)
        return support::fail_text(std::move(length.error()));
    // The plaintext starts iv_size bytes in and overlaps its destination, which is why memmove is
    // used rather than memcpy.
    std::memmove(bytes, bytes + iv_size, *length);
    buffer.resize(*length);
    return buffer;
}

} // namespace distribution
