#pragma once

#include <cstdint>
#include <deque>
#include <span>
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

// A file of the list as a check takes it: its `path` and `hash` as views into the document it was
// read from (or into `unescaped`, for a text written with escapes), its `size`; the other fields
// are read and checked like those of a FileEntry, and dropped.
struct ListedFile {
    std::span<char> path; // writable, so that it can be put in its listed form where it stands
    std::string_view hash;
    std::uint64_t size = 0;
};

struct ListedFiles {
    std::vector<ListedFile> game_files;
    std::vector<ListedFile> updates;
    std::deque<std::string> unescaped;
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
// A ListDistributionResult document read by the same rules and with the same refusals, without a
// copy of each text: the views point into `document`, which must outlive the result.
support::Result<ListedFiles> read_listed_files(std::span<char> document);

// One record as a whole document, read by the same rules as inside the documents above.
support::Result<FileEntry> read_file_entry_document(std::string_view document);
support::Result<Article> read_article_document(std::string_view document);

// Appends one article as a compact JSON object, keys in writer order.
void write_article(std::string &out, const Article &article);
// "[", the articles separated by ",", "]".
std::string write_article_list(const std::vector<Article> &articles);

} // namespace distribution
