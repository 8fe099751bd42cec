/*
 * Does AES-256-CBC decryption and encryption through Windows CNG, and fills buffers with random
 * bytes from the system's preferred generator. Each call opens its own CbcKey, which owns the
 * algorithm provider and the key made from it and releases both when it goes out of scope. Each
 * call also gets its own copy of the vector, because CNG changes it. Decryption works in place on
 * whole blocks without CNG's padding and leaves the pad check to accepted_pad. Encryption lets CNG
 * add the padding when asked to.
 */
#include "platform/aes_cbc.hpp"

#include <array>
#include <climits>
#include <cstring>

#include <windows.h>

#include <bcrypt.h>

namespace platform {
namespace {

// Success and informational NTSTATUS values are zero or positive; every error code is negative.
bool succeeded(NTSTATUS status) {
    return status >= 0;
}

// One AES-256-CBC key of CNG, with its algorithm provider.
class CbcKey {
public:
    CbcKey() = default;
    CbcKey(const CbcKey &) = delete;
    CbcKey &operator=(const CbcKey &) = delete;
    // The key is destroyed before the provider it was made from. A handle is released only if it
    // was opened, so a half-finished open() is still cleaned up.
    ~CbcKey() {
        if (key_)
            BCryptDestroyKey(key_);
        if (algorithm_)
            BCryptCloseAlgorithmProvider(algorithm_, 0);
    }

    // This stops at the first failing step and returns false, leaving any handles it did get to
    // the destructor.
    bool open(std::string_view key) {
        static constexpr wchar_t mode[] = BCRYPT_CHAIN_MODE_CBC;
        if (!succeeded(BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_AES_ALGORITHM, nullptr, 0)))
            return false;
        if (!succeeded(BCryptSetProperty(algorithm_, BCRYPT_CHAINING_MODE,
                                         reinterpret_cast<PUCHAR>(const_cast<wchar_t *>(mode)),
                                         sizeof mode, 0)))
            return false;
        auto *bytes = reinterpret_cast<PUCHAR>(const_cast<char *>(key.data()));
        return succeeded(BCryptGenerateSymmetricKey(algorithm_, &key_, nullptr, 0, bytes,
                                                    static_cast<ULONG>(key.size()), 0));
    }

    BCRYPT_KEY_HANDLE get() const { return key_; }

private:
    BCRYPT_ALG_HANDLE algorithm_ = nullptr;
    BCRYPT_KEY_HANDLE key_ = nullptr;
};

// CNG updates the vector as it goes: each call gets a copy of its own.
std::array<UCHAR, aes_block_size> copy_of(std::string_view iv) {
    std::array<UCHAR, aes_block_size> copy{};
    std::memcpy(copy.data(), iv.data(), copy.size());
    return copy;
}

} // namespace

tl::expected<std::size_t, AesError> aes256_cbc_decrypt(std::string_view key, std::string_view iv,
                                                       std::span<unsigned char> blocks) {
    // Wrong key or vector lengths are rejected before any CNG call.
    if (key.size() != aes256_key_size || iv.size() != aes_block_size)
        return aes_key_error();
    CbcKey cipher;
    if (!cipher.open(key))
        return aes_key_error();

    const std::size_t size = blocks.size();
    // CNG takes sizes as ULONG, and CBC without padding needs whole blocks.
    if (size % aes_block_size != 0 || size > ULONG_MAX)
        return aes_decryption_error();
    // Without a padding flag CNG leaves the pad in place for our own, looser test.
    auto vector = copy_of(iv);
    ULONG written = 0;
    // The input and output are the same buffer. A count other than the full size is treated as a
    // failure.
    if (!succeeded(BCryptDecrypt(cipher.get(), blocks.data(), static_cast<ULONG>(size), nullptr,
                                 vector.data(), static_cast<ULONG>(vector.size()), blocks.data(),
                                 static_cast<ULONG>(size), &written, 0)) ||
        written != size)
        return aes_decryption_error();

    const auto pad = accepted_pad(blocks);
    if (!pad)
        return aes_decryption_error();
    // For example, 32 bytes whose pad is 5 bytes give a plaintext length of 27.
    return size - *pad;
}

support::Result<std::string> aes256_cbc_encrypt(std::string_view plaintext, std::string_view key,
                                                std::string_view iv, bool pad) {
    if (key.size() != aes256_key_size || iv.size() != aes_block_size)
        return support::fail("{}", aes_key_length_detail);
    if (!pad && plaintext.size() % aes_block_size != 0)
        return support::fail("plaintext is not whole blocks");
    // This leaves room for the padded size, which can be up to one block larger, to still fit in a
    // ULONG.
    if (plaintext.size() > ULONG_MAX - 2 * aes_block_size)
        return support::fail("plaintext too long");
    CbcKey cipher;
    if (!cipher.open(key))
        return support::fail("encryption failed: no AES key");

    // Padding always rounds up to the next whole block, so 20 bytes become 32, and 16 bytes also
    // become 32 because a full block of pad is added.
    const std::size_t size =
        pad ? plaintext.size() + aes_block_size - plaintext.size() % aes_block_size
            : plaintext.size();
    std::string out(size, '\0');
    auto vector = copy_of(iv);
    ULONG written = 0;
    auto *input = reinterpret_cast<PUCHAR>(const_cast<char *>(plaintext.data()));
    const NTSTATUS status = BCryptEncrypt(
        cipher.get(), input, static_cast<ULONG>(plaintext.size()), nullptr, vector.data(),
        static_cast<ULONG>(vector.size()), reinterpret_cast<PUCHAR>(out.data()),
        static_cast<ULONG>(out.size()), &written, pad ? BCRYPT_BLOCK_PADDING : 0);
    if (!succeeded(status))
        return support::fail("encryption failed: status {:#x}", static_cast<unsigned long>(status));
    out.resize(written);
    return out;
}

support::Result<std::string> random_bytes(std::size_t count) {
    std::string out(count, '\0');
    if (count > ULONG_MAX ||
        !succeeded(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()),
                                   static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        return support::fail("no random bytes from the system");
    return out;
}

} // namespace platform
