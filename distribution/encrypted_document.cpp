/*
 * Fetches one encrypted document over HTTP and answers its plaintext, turning each failure into
 * the caller's text followed by a detail. A transport error whose stage is the body becomes
 * body_unread, and any other transport error becomes not_fetched. A status outside 200 to 299
 * becomes refused with the status text. Decryption errors pass through with their own wording.
 */
#include "distribution/encrypted_document.hpp"

#include "distribution/decrypt.hpp"
#include "platform/http_status.hpp"

namespace distribution {

support::Result<std::string> fetch_encrypted_document(platform::HttpClient &client,
                                                      const std::string &url, std::string_view key,
                                                      std::uint64_t max_bytes,
                                                      const DocumentFailureTexts &texts) {
    auto response = client.get(url, max_bytes);
    if (!response) {
        const bool broke_off = response.error().stage == platform::HttpStage::body;
        return support::fail("{}: {}", broke_off ? texts.body_unread : texts.not_fetched,
                             response.error().message);
    }
    if (response->status < 200 || response->status > 299)
        return support::fail("{}: {}", texts.refused, platform::status_text(response->status));
    // Decrypted in the body's own storage: a file list can be large.
    return decrypt_document_in_place(std::move(response->body), key);
}

} // namespace distribution
