/*
 * Fuzzes the five record readers, picked by the first byte modulo 5, on the remaining bytes. Every
 * refusal must name a line and column inside the document, as checked by fuzzing::check_refusal.
 * An accepted articles file is written as a list, wrapped back into an articles document, read
 * again and written again, and the two texts must be equal.
 */
#include <cstdint>
#include <string>
#include <string_view>

#include "distribution/records.hpp"
#include "fuzz/fuzz_common.hpp"

// The first byte picks the reader; the rest is the document.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    // The size check above leaves size at least 1, so the document may be empty but its length
    // never wraps.
    const std::string document(reinterpret_cast<const char *>(data + 1), size - 1);
    switch (data[0] % 5) {
    case 0: {
        auto got = distribution::read_version_file(document);
        if (!got)
            fuzzing::check_refusal(document, got.error());
        break;
    }
    case 1: {
        auto got = distribution::read_list_distribution_result(document);
        if (!got)
            fuzzing::check_refusal(document, got.error());
        break;
    }
    case 2: {
        auto got = distribution::read_articles_file(document);
        if (!got) {
            fuzzing::check_refusal(document, got.error());
            break;
        }
        // What the writer makes of an accepted document reads back the same.
        const std::string written = distribution::write_article_list(got->articles);
        // The second writing is compared with the first, not the article values, so this tests
        // that one write and read round trip changes nothing.
        auto again = distribution::read_articles_file("{\"articles\":" + written + "}");
        if (!again)
            fuzzing::fault("written articles refused", again.error());
        if (distribution::write_article_list(again->articles) != written)
            fuzzing::fault("articles changed on the way back", written);
        break;
    }
    case 3: {
        auto got = distribution::read_file_entry_document(document);
        if (!got)
            fuzzing::check_refusal(document, got.error());
        break;
    }
    default: {
        auto got = distribution::read_article_document(document);
        if (!got)
            fuzzing::check_refusal(document, got.error());
        break;
    }
    }
    return 0;
}
