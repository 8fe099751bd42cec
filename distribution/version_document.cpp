/*
 * Fetches the encrypted version document from the distribution base URL, decrypts it with the
 * settings' document key, reads it as a VersionFile and answers its version trimmed of white
 * space.
 */
#include "distribution/version_document.hpp"

#include "distribution/encrypted_document.hpp"
#include "distribution/records.hpp"
#include "support/text.hpp"

namespace distribution {

support::Result<std::string> fetch_version(platform::HttpClient &client,
                                           const support::Settings &settings) {
    // The URL is the base URL with "version.fb" joined by plain concatenation, so the base URL
    // needs its own trailing separator; the three texts are the messages handed to the fetch for
    // its failures.
    auto plaintext =
        fetch_encrypted_document(client, settings.distribution_base_url + "version.fb",
                                 settings.document_key, version_document_limit,
                                 {"Failed to read version response", "Failed to fetch version file",
                                  "Version file request failed with status"});
    // A fetch error passes through unchanged, while a reader refusal below is prefixed with
    // "Invalid version file: ".
    if (!plaintext)
        return support::fail_text(std::move(plaintext.error()));

    auto document = read_version_file(*plaintext);
    if (!document)
        return support::fail("Invalid version file: {}", document.error());
    return std::string(support::trim_white_space(document->version));
}

} // namespace distribution
