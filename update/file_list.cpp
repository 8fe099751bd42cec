/*
 * Fetches the server's encrypted file list and parses it. Request and decryption errors pass
 * through unchanged, while parse errors get an "Invalid listfile: " prefix.
 */
#include "update/file_list.hpp"

#include "distribution/encrypted_document.hpp"

namespace update {

support::Result<std::string> fetch_file_list_document(platform::HttpClient &client,
                                                      const support::Settings &settings) {
    // The document is read from "listfile.bf" under the distribution base URL and bounded by
    // file_list_limit. The three texts name the failures of reading, fetching and a bad status.
    return distribution::fetch_encrypted_document(
        client, settings.distribution_base_url + "listfile.bf", settings.document_key,
        file_list_limit,
        {"Failed to read response", "Failed to fetch listfile",
         "Listfile request failed with status"});
}

support::Result<distribution::ListDistributionResult>
fetch_file_list(platform::HttpClient &client, const support::Settings &settings) {
    auto plaintext = fetch_file_list_document(client, settings);
    if (!plaintext)
        return support::fail_text(std::move(plaintext.error()));

    auto list = distribution::read_list_distribution_result(*plaintext);
    if (!list)
        return support::fail("Invalid listfile: {}", list.error());
    return list;
}

// Parses views into the caller's buffer, so the document must outlive the returned list.
support::Result<distribution::ListedFiles> read_file_list(std::span<char> document) {
    auto list = distribution::read_listed_files(document);
    if (!list)
        return support::fail("Invalid listfile: {}", list.error());
    return list;
}

} // namespace update
