#include "update/file_list.hpp"

#include <algorithm>

#include "distribution/encrypted_document.hpp"

namespace update {

support::Result<distribution::ListDistributionResult>
fetch_file_list(platform::HttpClient &client, const support::Settings &settings) {
    auto plaintext = distribution::fetch_encrypted_document(
        client, settings.distribution_base_url + "listfile.bf", settings.document_key,
        file_list_limit,
        {"Failed to read response", "Failed to fetch listfile",
         "Listfile request failed with status"});
    if (!plaintext)
        return tl::make_unexpected(std::move(plaintext.error()));

    auto list = distribution::read_list_distribution_result(*plaintext);
    if (!list)
        return support::fail("Invalid listfile: {}", list.error());
    return list;
}

std::string normalize_listed_path(std::string_view path) {
    std::string listed(path);
    normalize_listed_path_in_place(listed);
    return listed;
}

void normalize_listed_path_in_place(std::string &path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    path.erase(0, path.find_first_not_of('/'));
}

// The list is shared with Windows players, so Windows path rules decide here too: either slash
// separates, and drive, device and network prefixes count as well as a root.
bool is_listed_path_refused(std::string_view listed_path) {
    const auto is_separator = [](char c) { return c == '/' || c == '\\'; };
    if (listed_path.empty())
        return false;
    // A root, or a "\\server\share", "//server", "\\?\" or "\\.\" prefix.
    if (is_separator(listed_path.front()))
        return true;
    // A drive, also without a separator after it ("C:file" is relative to that drive's folder).
    if (listed_path.size() >= 2 && listed_path[1] == ':' &&
        ((listed_path[0] >= 'A' && listed_path[0] <= 'Z') ||
         (listed_path[0] >= 'a' && listed_path[0] <= 'z')))
        return true;
    // No file name holds a NUL byte; the system call would cut the path there.
    if (listed_path.find('\0') != std::string_view::npos)
        return true;
    std::size_t start = 0;
    while (start <= listed_path.size()) {
        std::size_t end = start;
        while (end < listed_path.size() && !is_separator(listed_path[end]))
            ++end;
        if (listed_path.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace update
