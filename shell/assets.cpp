/*
 * Serves the front end built into the program. Each entry pairs a request path with a Brotli
 * stream, and every hit is decompressed anew, with nothing cached. serve_asset strips the query,
 * fragment and one trailing slash, then percent-decodes. It then tries the path itself, the path
 * with ".html", the path with "/index.html", and finally the root "index.html". Each candidate is
 * normalized by lookup_key before AssetTable::get. The media type comes from the extension of
 * whichever key matched.
 */
#include "shell/assets.hpp"
#include "support/text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include <brotli/decode.h>

namespace shell {
namespace {

// A whole Brotli stream into a new buffer; nothing when it is broken, truncated or followed by
// anything.
std::optional<std::string> decompress(std::span<const unsigned char> stream) {
    // Default allocators; a null state means the decoder could not be created.
    BrotliDecoderState *state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr)
        return std::nullopt;
    std::string plain;
    std::array<uint8_t, 64 * 1024> chunk;
    std::size_t available_in = stream.size();
    const uint8_t *next_in = stream.data();
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    // Each pass decodes into the 64 KiB chunk and appends what it wrote. The loop goes on only
    // while the decoder reports that its output space ran out.
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::size_t available_out = chunk.size();
        uint8_t *next_out = chunk.data();
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                               &next_out, nullptr);
        // chunk.size() - available_out is what this pass wrote; for example, 65536 - 1000 = 64536
        // bytes.
        plain.append(reinterpret_cast<const char *>(chunk.data()), chunk.size() - available_out);
    }
    BrotliDecoderDestroyInstance(state);
    // A truncated stream (needs more input) or a decoding error fails here. So does a finished
    // stream that left input bytes unread.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0)
        return std::nullopt;
    return plain;
}

// "%XX" becomes its byte; a '%' without two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the '%': "%4" at the end stays literal. For "a%41b", i = 1
        // sees '4' and '1', appends 4 * 16 + 1 = 65 ('A'), then moves on to 'b'.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = support::hex_value(text[i + 1]);
            const int low = support::hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // The decoded byte may itself be '/', so "a%2Fb" becomes "a/b" and is later split
                // into two components.
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// "/" and the path's components joined by "/" (empty and "." components fall away).
std::string lookup_key(std::string_view path) {
    std::string key;
    std::size_t start = 0;
    // The <= lets a final empty component be read; start then passes the size and the loop ends.
    // For "a//./b.html" the components are "a", "", "." and "b.html", giving "/a/b.html". A ".."
    // component is kept as it is.
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        const auto component = path.substr(start, end - start);
        if (!component.empty() && component != ".") {
            key += '/';
            key += component;
        }
        start = end + 1;
    }
    // A path of only separators, dots or nothing gives the root "/".
    return key.empty() ? "/" : key;
}

std::string_view extension_of(std::string_view key) {
    const auto slash = key.rfind('/');
    const auto dot = key.rfind('.');
    // A dot before the last slash belongs to a folder name, so "/dir.v2/file" has no extension.
    // "/archive.tar.gz" gives "gz".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return key.substr(dot + 1);
}

std::string media_type(std::string_view key) {
    std::string extension(extension_of(key));
    // Lowercased, so "INDEX.HTML" is typed like "index.html".
    for (auto &c : extension) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    struct Type {
        std::string_view extension, type;
    };
    static constexpr Type types[] = {
        {"html", "text/html"},        {"htm", "text/html"},        {"js", "text/javascript"},
        {"mjs", "text/javascript"},   {"css", "text/css"},         {"png", "image/png"},
        {"mp4", "video/mp4"},         {"webm", "video/webm"},      {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},       {"gif", "image/gif"},        {"webp", "image/webp"},
        {"avif", "image/avif"},       {"svg", "image/svg+xml"},    {"ico", "image/x-icon"},
        {"json", "application/json"}, {"map", "application/json"}, {"wasm", "application/wasm"},
        {"woff", "font/woff"},        {"woff2", "font/woff2"},     {"ttf", "font/ttf"},
        {"otf", "font/otf"},          {"txt", "text/plain"},       {"xml", "application/xml"},
        {"mp3", "audio/mpeg"},        {"ogg", "audio/ogg"},
    };
    // Linear search; an unlisted or empty extension falls back to application/octet-stream.
    for (const auto &type : types) {
        if (type.extension == extension)
            return std::string(type.type);
    }
    return "application/octet-stream";
}

} // namespace

AssetTable::AssetTable(std::span<const AssetEntry> entries, std::vector<CspHash> script_hashes)
    : entries_(entries), script_hashes_(std::move(script_hashes)) {}

// The path is compared exactly against the stored paths, so only paths stored in lookup_key's form
// can match. A matching entry whose stream fails to decompress answers nothing, the same as a
// missing path, and serve_asset then moves to its next candidate.
std::optional<std::string> AssetTable::get(std::string_view path) const {
    for (const auto &entry : entries_) {
        if (entry.path == path)
            return decompress(entry.brotli);
    }
    return std::nullopt;
}

std::vector<CspHash> AssetTable::hashes(std::string_view) const {
    // No page carries inline scripts, so every page has just the script hashes.
    return script_hashes_;
}

std::optional<ServedAsset> serve_asset(const AssetTable &table, std::string_view request_path) {
    // The query and fragment are not part of the file's name.
    std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
    // Only one trailing slash is removed, and before decoding, so an encoded "%2F" at the end is
    // kept.
    if (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    std::string decoded = percent_decode(path);
    // Only one leading slash is removed; lookup_key drops any others.
    if (!decoded.empty() && decoded.front() == '/')
        decoded.erase(0, 1);
    if (decoded.empty())
        decoded = "index.html";

    // Tried in order; the first that exists wins. "docs" tries docs, docs.html, docs/index.html
    // and then index.html, so an unknown path is answered with the index page.
    const std::string candidates[] = {decoded, decoded + ".html", decoded + "/index.html",
                                      "index.html"};
    for (const auto &candidate : candidates) {
        const auto key = lookup_key(candidate);
        if (auto body = table.get(key))
            return ServedAsset{std::move(*body), media_type(key)};
    }
    // Reached only when "index.html" itself is missing or does not decompress.
    return std::nullopt;
}

} // namespace shell
