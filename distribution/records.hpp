#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace distribution {

struct VersionFile {
    std::string version;
};

struct FileEntry {
    std::string name;
    std::string path;
    std::uint64_t size = 0;
    std::string modified;
    std::string hash;
    std::string file_type;
};

struct ListDistributionResult {
    std::vector<FileEntry> game_files;
    std::vector<FileEntry> updates;
};

struct Article {
    std::string badge;
    std::string title;
    std::string link;
    std::uint32_t order = 0;
    std::string description;
};

struct ArticlesFile {
    std::vector<Article> articles;
};

// Strict readers of whole documents; the error is the reader's text with its position suffix.
support::Result<VersionFile> read_version_file(std::string_view document);
support::Result<ListDistributionResult> read_list_distribution_result(std::string_view document);
support::Result<ArticlesFile> read_articles_file(std::string_view document);

// One record as a whole document, read by the same rules as inside the documents above.
support::Result<FileEntry> read_file_entry_document(std::string_view document);
support::Result<Article> read_article_document(std::string_view document);

// Appends one article as a compact JSON object, keys in writer order.
void write_article(std::string &out, const Article &article);
// "[", the articles separated by ",", "]".
std::string write_article_list(const std::vector<Article> &articles);

} // namespace distribution
