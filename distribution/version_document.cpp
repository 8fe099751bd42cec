#include "distribution/version_document.hpp"

#include "distribution/decrypt.hpp"
#include "distribution/records.hpp"
#include "support/text.hpp"

namespace distribution {

support::Result<std::string> fetch_version(platform::HttpClient& client,
                                           const support::Settings& settings) {
    auto response = client.get(settings.distribution_base_url + "version.fb");
    if (!response) {
        if (response.error().stage == platform::HttpStage::body)
            return support::fail("Failed to read version response: {}", response.error().message);
        return support::fail("Failed to fetch version file: {}", response.error().message);
    }
    if (response->status < 200 || response->status > 299)
        return support::fail("Version file request failed with status: {}",
                             platform::status_text(response->status));

    auto plaintext = decrypt_document(response->body, settings.document_key);
    if (!plaintext) return tl::make_unexpected(std::move(plaintext.error()));

    auto document = read_version_file(*plaintext);
    if (!document) return support::fail("Invalid version file: {}", document.error());
    return std::string(support::trim_white_space(document->version));
}

} // namespace distribution
