#pragma once

#include <string>
#include <string_view>

#include "support/result.hpp"

namespace distribution {

// AES-256-CBC document: 16 bytes of IV, then the ciphertext. Returns the unpadded plaintext.
support::Result<std::string> decrypt_document(std::string_view data, std::string_view key);

// The same in the document's own storage: spares a copy of a large document.
support::Result<std::string> decrypt_document_in_place(std::string &&data, std::string_view key);

} // namespace distribution
