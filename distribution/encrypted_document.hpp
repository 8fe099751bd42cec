#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/http_client.hpp"
#include "support/result.hpp"

namespace distribution {

// What the fetch of one encrypted document says at each step that can fail; ": " and the detail
// follow each text.
struct DocumentFailureTexts {
    std::string_view body_unread; // the body broke off
    std::string_view not_fetched; // no answer came
    std::string_view refused;     // an answer outside 2xx; the detail is its status text
};

// Requests a document of the server and answers its plaintext, or the text of the step that
// failed (a decryption failure answers decryption's own text). A body longer than max_bytes is a
// request that got no usable answer.
support::Result<std::string> fetch_encrypted_document(platform::HttpClient &client,
                                                      const std::string &url, std::string_view key,
                                                      std::uint64_t max_bytes,
                                                      const DocumentFailureTexts &texts);

} // namespace distribution
