/*
 * Checks distribution::decrypt_document and decrypt_document_in_place on the same inputs.
 * Documents from encrypt_document must come back as their plain text, and broken documents or keys
 * must fail with one exact message. Hand-made padding must be judged by its bytes. A document is a
 * 16-byte IV followed by AES-256-CBC ciphertext, as encrypt_raw builds it. Every row runs both
 * functions, and each in-place call gets its own copy of the document.
 */
#include "distribution/decrypt.hpp"

#include <string>

#include <gtest/gtest.h>

#include "platform/aes_cbc.hpp"
#include "tests/support/encrypt.hpp"

namespace {

using testing_support::encrypt_document;
using testing_support::test_key;

const std::string iv = "IV-of-16-bytes!!";
const std::string key_error = "Cipher init failed: InvalidLength";
const std::string decrypt_error = "Decrypt failed: Unpad Error";

// Encrypts whole blocks as they are, so a test chooses the pad bytes itself.
std::string encrypt_raw(const std::string &blocks) {
    // Every block string the tests pass is 16, 32 or 48 bytes long, so its last byte is the pad
    // the decryptor will check.
    auto encrypted = platform::aes256_cbc_encrypt(blocks, test_key, iv, false);
    EXPECT_TRUE(encrypted.has_value()) << encrypted.error();
    // Putting the IV in front gives the layout the decryptor reads; on a failed encryption only
    // the IV is returned.
    return iv + encrypted.value_or("");
}

TEST(DecryptDocument, ReadsWhatTheServerEncrypts) {
    // The sizes are 0, 15, 1000 and 16. The empty text and the text of exactly one block are the
    // ones whose pad fills a whole block.
    for (const std::string &plain : {std::string(), std::string("{\"version\":\"1\"}"),
                                     std::string(1000, 'x'), std::string("exactly sixteen!")}) {
        SCOPED_TRACE(plain.size());
        const std::string document = encrypt_document(plain, test_key);
        // The copy lets the check below show that two calls on one document give the same text and
        // leave the document as it was.
        const std::string copy = document;
        auto once = distribution::decrypt_document(document, test_key);
        auto twice = distribution::decrypt_document(document, test_key);
        ASSERT_TRUE(once.has_value()) << once.error();
        EXPECT_EQ(*once, plain);
        ASSERT_TRUE(twice.has_value());
        EXPECT_EQ(*twice, *once);
        EXPECT_EQ(document, copy);
        auto in_place = distribution::decrypt_document_in_place(std::string(document), test_key);
        ASSERT_TRUE(in_place.has_value()) << in_place.error();
        EXPECT_EQ(*in_place, plain);
    }
}

// Where a row breaks more than one rule, its message shows which check comes first: length under
// 17 bytes, then key length, then decryption and unpadding. For example, 17 bytes with an empty
// key give the key error, but 5 bytes with a bad key give the length error.
TEST(DecryptDocument, RefusesInTheOrderOfItsTests) {
    const std::string good = encrypt_document("some text", test_key);
    struct Case {
        const char *name;
        std::string document;
        std::string key;
        std::string error;
    } cases[] = {
        {"empty", "", std::string(test_key), "Ciphertext too short"},
        {"iv alone", iv, std::string(test_key), "Ciphertext too short"},
        {"short beats bad key", std::string(5, 'a'), "short", "Ciphertext too short"},
        {"17 bytes", iv + "x", std::string(test_key), decrypt_error},
        {"31 bytes", iv + std::string(15, 'x'), std::string(test_key), decrypt_error},
        {"33 bytes", iv + std::string(17, 'x'), std::string(test_key), decrypt_error},
        {"key of 31", good, std::string(test_key.substr(1)), key_error},
        {"key of 33", good, std::string(test_key) + "x", key_error},
        {"bad key beats bad length", iv + "x", "", key_error},
        {"pad 0", encrypt_raw(std::string(15, 'a') + '\0'), std::string(test_key), decrypt_error},
        {"pad 17 in 16 bytes", encrypt_raw(std::string(15, 'a') + '\x11'), std::string(test_key),
         decrypt_error},
        {"pad bytes differ", encrypt_raw(std::string(13, 'a') + "\x02\x03\x03"),
         std::string(test_key), decrypt_error},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        auto got = distribution::decrypt_document(row.document, row.key);
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error(), row.error);
        auto in_place = distribution::decrypt_document_in_place(std::string(row.document), row.key);
        ASSERT_FALSE(in_place.has_value());
        EXPECT_EQ(in_place.error(), row.error);
    }
}

// A pad may span several blocks. A pad byte of 0x14 (20) strips 20 of 32 bytes and leaves the 12
// p's, and 0x30 (48) strips all 48. Only a pad longer than the buffer fails, as the 0x11 row in
// the test above shows.
TEST(DecryptDocument, AcceptsPadsUpToTheWholeBuffer) {
    struct Case {
        const char *name;
        std::string blocks;
        std::string plain;
    } cases[] = {
        {"one block of pad", std::string(16, '\x10'), ""},
        {"pad of 20 in two blocks", std::string(12, 'p') + std::string(20, '\x14'),
         std::string(12, 'p')},
        {"pad of 48 in three blocks", std::string(48, '\x30'), ""},
        {"pad of 1", std::string(15, 'q') + '\x01', std::string(15, 'q')},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        auto got = distribution::decrypt_document(encrypt_raw(row.blocks), test_key);
        ASSERT_TRUE(got.has_value()) << got.error();
        EXPECT_EQ(*got, row.plain);
        auto in_place = distribution::decrypt_document_in_place(encrypt_raw(row.blocks), test_key);
        ASSERT_TRUE(in_place.has_value()) << in_place.error();
        EXPECT_EQ(*in_place, row.plain);
    }
}

} // namespace
