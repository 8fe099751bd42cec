// Turns a front end's build output into the program's asset table: every file becomes one Brotli
// stream in the read-only data (through an assembler .incbin, so the build stays fast), and the
// generated C++ holds the table of request paths and the script's hash entry.
//
//   embed_assets INPUT_DIR OUTPUT_DIR
//
// writes OUTPUT_DIR/asset_table.cpp, OUTPUT_DIR/asset_data.S and OUTPUT_DIR/blobs/*.br.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace fs = std::filesystem;

namespace {

// One file to embed: request_path is "/" plus its path below INPUT_DIR with forward slashes, and
// main's loop fills compressed from the file's bytes.
struct Entry {
    std::string request_path; // "/assets/index-....js"
    fs::path file;
    std::string compressed;
};

// Reads the whole file; reaching its end sets failbit and eofbit, so only badbit or a failed open
// counts as failure.
bool read_file(const fs::path &path, std::string &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

// Truncates any existing file and checks the stream after close, so a failed final flush also
// reports false.
bool write_file(const fs::path &path, const std::string &content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    return static_cast<bool>(out);
}

bool brotli(const std::string &plain, std::string &out) {
    // Sizes the buffer for the worst case; the bound is 0 when the input is too large for it,
    // hence the fallback of the plain size plus 1024.
    std::size_t size = BrotliEncoderMaxCompressedSize(plain.size());
    if (size == 0)
        size = plain.size() + 1024;
    out.resize(size);
    // size goes in as the buffer's capacity and comes back as the number of bytes written, which
    // the resize below trims to.
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               plain.size(), reinterpret_cast<const uint8_t *>(plain.data()), &size,
                               reinterpret_cast<uint8_t *>(out.data()))) {
        return false;
    }
    out.resize(size);
    return true;
}

std::string sha256_source(const std::string &plain) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    unsigned int length = 0;
    EVP_Digest(plain.data(), plain.size(), digest, &length, EVP_sha256(), nullptr);
    // Base64 of the 32-byte digest takes 4*((32+2)/3) = 44 characters, plus one for the terminator
    // that EVP_EncodeBlock writes.
    unsigned char base64[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
    const int written = EVP_EncodeBlock(base64, digest, static_cast<int>(length));
    // Wrapped in single quotes as a Content-Security-Policy source: 'sha256- followed by the 44
    // characters and a closing quote.
    return "'sha256-" +
           std::string(reinterpret_cast<char *>(base64), static_cast<std::size_t>(written)) + "'";
}

// A C++ string literal holding exactly these bytes (octal escapes never swallow what follows).
std::string cpp_literal(const std::string &bytes) {
    std::string out = "\"";
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u >= 0x7f || c == '?') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%03o", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The assembler's string syntax for .incbin.
std::string asm_literal(const std::string &text) {
    // Only quote and backslash need escaping; every other byte of the path, non-ASCII included, is
    // copied as it is.
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

bool is_script(const std::string &request_path) {
    // Needs at least one character before ".js": "a.js" qualifies, ".js" alone does not.
    return request_path.size() > 3 && request_path.compare(request_path.size() - 3, 3, ".js") == 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: embed_assets INPUT_DIR OUTPUT_DIR\n");
        return 2;
    }
    const fs::path input = argv[1];
    const fs::path output = argv[2];
    std::error_code error;
    fs::create_directories(output / "blobs", error);
    if (error) {
        std::fprintf(stderr, "embed_assets: cannot create %s: %s\n", output.c_str(),
                     error.message().c_str());
        return 1;
    }

    std::vector<Entry> entries;
    // The walk stops at the first error, and the check after the loop reports it.
    for (fs::recursive_directory_iterator it(input, error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_regular_file())
            continue;
        Entry entry;
        entry.file = it->path();
        // For example, INPUT_DIR/assets/index.js becomes "/assets/index.js".
        entry.request_path = "/" + it->path().lexically_relative(input).generic_string();
        entries.push_back(std::move(entry));
    }
    if (error) {
        std::fprintf(stderr, "embed_assets: cannot read %s: %s\n", input.c_str(),
                     error.message().c_str());
        return 1;
    }
    // Sorting by request path makes each index, and so each blob name and symbol, independent of
    // the order the directory yields.
    std::sort(entries.begin(), entries.end(),
              [](const Entry &a, const Entry &b) { return a.request_path < b.request_path; });

    // The page's script is the one under /assets/; a tree without that folder hashes every script.
    const bool has_asset_scripts = std::any_of(entries.begin(), entries.end(), [](const Entry &e) {
        // rfind with position 0 only tests for a "/assets/" prefix.
        return e.request_path.rfind("/assets/", 0) == 0 && is_script(e.request_path);
    });

    std::vector<std::string> hashes;
    std::string table_rows;
    std::string declarations;
    std::string assembly = "    .section .rodata\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto &entry = entries[i];
        std::string plain;
        if (!read_file(entry.file, plain) || !brotli(plain, entry.compressed)) {
            std::fprintf(stderr, "embed_assets: cannot embed %s\n", entry.file.c_str());
            return 1;
        }
        const auto blob = output / "blobs" / (std::to_string(i) + ".br");
        if (!write_file(blob, entry.compressed)) {
            std::fprintf(stderr, "embed_assets: cannot write %s\n", blob.c_str());
            return 1;
        }
        // Scripts under /assets/ are hashed, or every script when no such script exists; the hash
        // covers the uncompressed bytes.
        if (is_script(entry.request_path) &&
            (!has_asset_scripts || entry.request_path.rfind("/assets/", 0) == 0)) {
            hashes.push_back(sha256_source(plain));
        }
        const auto symbol = "launcher_asset_" + std::to_string(i);
        declarations += "extern \"C\" const unsigned char " + symbol + "[];\n";
        // The length is given explicitly because the literal's escapes make its source text longer
        // than the bytes it holds.
        table_rows += "    {std::string_view(" + cpp_literal(entry.request_path) + ", " +
                      std::to_string(entry.request_path.size()) + "), {" + symbol + ", " +
                      std::to_string(entry.compressed.size()) + "}},\n";
        // The absolute blob path lets the assembler find the blob from any working directory;
        // .hidden keeps the symbol out of a shared object's exports, and .size is its end minus
        // its start.
        assembly += "    .balign 16\n    .globl " + symbol + "\n    .hidden " + symbol +
                    "\n    .type " + symbol + ", @object\n" + symbol + ":\n    .incbin " +
                    asm_literal(fs::absolute(blob).string()) + "\n    .size " + symbol + ", . - " +
                    symbol + "\n";
    }
    // One byte keeps the section non-empty for a table without files.
    assembly += "    .byte 0\n    .section .note.GNU-stack,\"\",@progbits\n";

    std::string source =
        "// Generated by embed_assets from the front end's build output.\n"
        "#include \"shell/assets.hpp\"\n\n#include <iterator>\n#include <utility>\n\n" +
        declarations + "\nnamespace shell {\nnamespace {\n\n";
    if (entries.empty()) {
        // C++ allows no zero-length array, so an empty tree gets a null pointer and a count of 0,
        // which still form a valid empty span.
        source +=
            "const AssetEntry* const entries = nullptr;\nconstexpr std::size_t entry_count = 0;\n";
    } else {
        source += "const AssetEntry entries[] = {\n" + table_rows +
                  "};\nconstexpr std::size_t entry_count = std::size(entries);\n";
    }
    source += "\n} // namespace\n\nAssetTable build_asset_table() {\n"
              "    std::vector<CspHash> script_hashes;\n";
    for (const auto &hash : hashes) {
        source += "    script_hashes.push_back(CspHash{CspHash::Kind::script, " +
                  cpp_literal(hash) + "});\n";
    }
    source += "    return AssetTable(std::span<const AssetEntry>(entries, entry_count),\n"
              "                      std::move(script_hashes));\n}\n\n} // namespace shell\n";

    // Written only after every blob has succeeded.
    if (!write_file(output / "asset_table.cpp", source) ||
        !write_file(output / "asset_data.S", assembly)) {
        std::fprintf(stderr, "embed_assets: cannot write the generated sources\n");
        return 1;
    }
    return 0;
}
