#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct AssetEntry {
    std::string_view path;                 // request path, "/index.html"
    std::span<const unsigned char> brotli; // one Brotli stream
};

struct CspHash {
    enum class Kind { script, style } kind = Kind::script;
    std::string source; // "'sha256-...'"
};

// The embedded front end: read-only, built into the program, decompressed per request.
class AssetTable {
public:
    AssetTable(std::span<const AssetEntry> entries, std::vector<CspHash> script_hashes);

    std::optional<std::string> get(std::string_view path) const;
    std::span<const AssetEntry> list() const { return entries_; }
    std::vector<CspHash> hashes(std::string_view html_path) const;

private:
    std::span<const AssetEntry> entries_;
    std::vector<CspHash> script_hashes_;
};

// The table of this build (generated from the front end's build output).
AssetTable build_asset_table();

struct ServedAsset {
    std::string body;
    std::string mime_type;
};

// A request path on the local origin, with the fallbacks to ".html", "/index.html", "index.html".
std::optional<ServedAsset> serve_asset(const AssetTable &table, std::string_view request_path);

} // namespace shell
