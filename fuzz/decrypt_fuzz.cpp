/*
 * Fuzzes decrypt_document with a key whose length comes from the first byte and a document made of
 * the remaining bytes. Two runs must agree and leave the input unchanged. An accepted document
 * must be longer than 16 bytes, with a length of 16 plus whole 16-byte blocks, must use a 32-byte
 * key, and must lose at least one pad byte. A refusal must carry one of three fixed texts.
 */
#include <cstdint>
#include <string>
#include <string_view>

#include "distribution/decrypt.hpp"
#include "fuzz/fuzz_common.hpp"

// The first byte picks the key's length (32 most of the time), the rest is the document.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    static const std::string key_bytes = "0123456789abcdefghijklmnopqrstuvwxyz!";
    // First bytes 0 to 199 give 32, and 200 to 255 give the value mod 38, so any length from 0 to
    // 37. For example, 232 gives 4, which stays inside the 37 key bytes.
    const std::size_t key_length = data[0] < 200 ? 32 : data[0] % 38;
    const std::string_view key(key_bytes.data(), key_length);
    const std::string document(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::string copy = document;

    auto first = distribution::decrypt_document(document, key);
    auto second = distribution::decrypt_document(document, key);
    if (document != copy)
        fuzzing::fault("input changed", "");
    if (first.has_value() != second.has_value())
        fuzzing::fault("not deterministic", "");
    if (first) {
        if (*first != *second)
            fuzzing::fault("not deterministic", "");
        if (document.size() <= 16 || (document.size() - 16) % 16 != 0 || key_length != 32)
            fuzzing::fault("accepted a malformed document", "");
        if (first->size() >= document.size() - 16)
            fuzzing::fault("no pad removed", "");
    } else {
        const std::string &e = first.error();
        if (e != "Ciphertext too short" && e != "Cipher init failed: InvalidLength" &&
            e != "Decrypt failed: Unpad Error")
            fuzzing::fault("unknown error text", e);
        // The too-short refusal must appear exactly when the document has 16 bytes or fewer,
        // whatever the key, so the length test comes before the key test.
        if ((e == "Ciphertext too short") != (document.size() <= 16))
            fuzzing::fault("wrong order", e);
    }
    return 0;
}
