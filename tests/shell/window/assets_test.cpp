/*
 * Tests the asset table and the request lookup that serves from it. LookupTable Brotli-compresses
 * small texts into blobs of its own and builds AssetEntry values from them, so serve_asset and
 * AssetTable::get meet the same compressed form as in the built table. The cases cover how a
 * request maps to an entry and MIME type, falling back to /index.html, refusing damaged streams as
 * misses, and that the built table mirrors the front-end build folder and carries one CSP hash for
 * its one script.
 */
#include <gtest/gtest.h>

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "shell/assets.hpp"

namespace {

std::vector<unsigned char> compress(std::string_view plain) {
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
    // The buffer is sized for Brotli's worst case plus slack; the encoder reads size as the room
    // available and sets it to the bytes written, so the resize trims to the stream.
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                      reinterpret_cast<const uint8_t *>(plain.data()), &size,
                                      out.data()));
    out.resize(size);
    return out;
}

// A small table of our own; the streams live as long as the fixture.
struct LookupTable {
    std::vector<std::pair<std::string, std::vector<unsigned char>>> blobs;
    std::vector<shell::AssetEntry> entries;

    // Every blob is in place before any entry is made from one.
    explicit LookupTable(std::vector<std::pair<std::string, std::string>> files) {
        for (auto &[path, content] : files)
            blobs.emplace_back(path, compress(content));
        for (auto &[path, blob] : blobs)
            entries.push_back({path, blob});
    }
    shell::AssetTable table() const { return shell::AssetTable(entries, {}); }
};

TEST(Assets, RequestLookupWithFallbacks) {
    LookupTable files({{"/index.html", "INDEX"},
                       {"/assets/index-AbC.js", "SCRIPT"},
                       {"/assets/index-AbC.css", "STYLE"},
                       {"/assets/logo-x.png", "PNG"},
                       {"/assets/film-y.mp4", "MP4"},
                       {"/news.html", "NEWS"},
                       {"/guide/index.html", "GUIDE"},
                       {"/my file.css", "SPACED"},
                       {"/data.json", "{}"},
                       {"/blob.bin", "BIN"}});
    const auto table = files.table();
    // Each case is a request, the decompressed body expected and its MIME type. Per the cases, a
    // case change misses and falls back to /index.html, a name without an extension finds its
    // .html file or its folder's index.html, percent escapes decode (%20, %2F), a bad escape falls
    // back, the query and fragment are dropped and doubled slashes collapse.
    struct Case {
        const char *request;
        const char *body;
        const char *type;
    } const cases[] = {
        {"/", "INDEX", "text/html"},
        {"", "INDEX", "text/html"},
        {"/index.html", "INDEX", "text/html"},
        {"/assets/index-AbC.js", "SCRIPT", "text/javascript"},
        {"/assets/index-AbC.css", "STYLE", "text/css"},
        {"/assets/logo-x.png", "PNG", "image/png"},
        {"/assets/film-y.mp4", "MP4", "video/mp4"},
        {"/assets/INDEX-ABC.JS", "INDEX", "text/html"},
        {"/Assets/index-AbC.js", "INDEX", "text/html"},
        {"/news", "NEWS", "text/html"},
        {"/news/", "NEWS", "text/html"},
        {"/guide", "GUIDE", "text/html"},
        {"/guide/", "GUIDE", "text/html"},
        {"/paths/nowhere", "INDEX", "text/html"},
        {"/my%20file.css", "SPACED", "text/css"},
        {"/my file.css", "SPACED", "text/css"},
        {"/assets%2Findex-AbC.js", "SCRIPT", "text/javascript"},
        {"/assets//index-AbC.js", "SCRIPT", "text/javascript"},
        {"/index.html?x=1#top", "INDEX", "text/html"},
        {"/bad%zzescape", "INDEX", "text/html"},
        {"/data.json", "{}", "application/json"},
        {"/blob.bin", "BIN", "application/octet-stream"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.request);
        const auto served = shell::serve_asset(table, c.request);
        // Every case gets an answer, since /index.html is there to fall back on.
        ASSERT_TRUE(served.has_value());
        EXPECT_EQ(served->body, c.body);
        EXPECT_EQ(served->mime_type, c.type);
    }
}

TEST(Assets, GetIsExactAndRefusesBrokenStreams) {
    LookupTable files({{"/index.html", "INDEX"}, {"/a.js", std::string(200000, 'a')}});
    // Half a compressed stream, a complete stream with one extra byte, and four bytes that are no
    // Brotli stream: get must refuse all three.
    auto truncated = files.blobs[1].second;
    truncated.resize(truncated.size() / 2);
    auto trailing = files.blobs[0].second;
    trailing.push_back(0x42);
    const std::vector<unsigned char> garbage = {0xff, 0xff, 0xff, 0xff};
    std::vector<shell::AssetEntry> entries = files.entries;
    entries.push_back({"/truncated.js", truncated});
    entries.push_back({"/trailing.html", trailing});
    entries.push_back({"/garbage.css", garbage});
    const shell::AssetTable table(entries, {});

    EXPECT_EQ(table.get("/index.html"), "INDEX");
    EXPECT_EQ(table.get("/a.js"), std::string(200000, 'a'));
    // get matches the key exactly: a missing leading slash, another case, a trailing slash or an
    // empty path misses, as do streams that do not decode cleanly.
    for (const auto *missing : {"index.html", "/INDEX.HTML", "/index.html/", "/truncated.js",
                                "/trailing.html", "/garbage.css", ""}) {
        SCOPED_TRACE(missing);
        EXPECT_FALSE(table.get(missing).has_value());
    }
    // A broken entry is served as a miss.
    EXPECT_EQ(shell::serve_asset(table, "/garbage.css")->body, "INDEX");

    // With no /index.html there is nothing to fall back to, so the root and an unknown path both
    // get no answer.
    LookupTable without_index({{"/other.html", "X"}, {"/more.html", "Y"}});
    EXPECT_FALSE(shell::serve_asset(without_index.table(), "/").has_value());
    EXPECT_FALSE(shell::serve_asset(without_index.table(), "/missing").has_value());
}

std::string read_file(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes, so the comparison is byte for byte.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds the CSP source for the SHA-256 of the text: 32 digest bytes give 44 base64 characters, so
// "'sha256-" + 44 + "'" is 53 characters long.
std::string sha256_source(const std::string &plain) {
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(plain.data(), plain.size(), digest, &length, EVP_sha256(), nullptr);
    // EVP_EncodeBlock writes a terminating zero, which the string constructor below relies on; 64
    // bytes hold the 45 written.
    unsigned char base64[64] = {};
    EVP_EncodeBlock(base64, digest, 32);
    return "'sha256-" + std::string(reinterpret_cast<char *>(base64)) + "'";
}

TEST(Assets, BuiltTableHoldsEveryFileOfTheFrontEndBuild) {
    const auto table = shell::build_asset_table();
    const std::filesystem::path source = LAUNCHER_ASSET_DIR;

    std::set<std::string> on_disk;
    for (const auto &file : std::filesystem::recursive_directory_iterator(source)) {
        if (file.is_regular_file()) {
            // Keys are made relative to the build folder with forward slashes and a leading /, the
            // form the table lists.
            on_disk.insert("/" + file.path().lexically_relative(source).generic_string());
        }
    }
    std::set<std::string> listed;
    for (const auto &entry : table.list())
        listed.insert(std::string(entry.path));
    // The table holds exactly the build's files, none missing and none extra.
    EXPECT_EQ(listed, on_disk);
    ASSERT_TRUE(listed.count("/index.html"));

    std::vector<std::string> scripts;
    for (const auto &path : listed) {
        SCOPED_TRACE(path);
        const auto plain = table.get(path);
        ASSERT_TRUE(plain.has_value());
        // substr(1) drops the leading slash so the key joins under the build folder.
        EXPECT_EQ(*plain, read_file(source / path.substr(1)));
        // Scripts are picked by the /assets/ prefix and a .js ending; the size check keeps compare
        // in range.
        if (path.rfind("/assets/", 0) == 0 && path.size() > 3 &&
            path.compare(path.size() - 3, 3, ".js") == 0) {
            scripts.push_back(path);
        }
    }

    // With exactly one script, index.html must carry exactly one script hash, equal to the hash of
    // that script's decoded text.
    ASSERT_EQ(scripts.size(), 1u);
    const auto hashes = table.hashes("/index.html");
    ASSERT_EQ(hashes.size(), 1u);
    EXPECT_EQ(hashes[0].kind, shell::CspHash::Kind::script);
    EXPECT_EQ(hashes[0].source.size(), 53u);
    EXPECT_EQ(hashes[0].source, sha256_source(*table.get(scripts[0])));
}

} // namespace
