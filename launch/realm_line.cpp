#include "launch/realm_line.hpp"

#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/file.hpp"
#include "support/text.hpp"

namespace launch {
namespace {

constexpr std::string_view realm_keyword = "set realmlist";

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// "set realmlist" in any letter case followed by a blank or a tab. Comparing bytes without regard
// to ASCII case keeps a non-ASCII letter that lower-cases to ASCII (U+0130) from matching.
bool is_realm_line(std::string_view trimmed) {
    if (trimmed.size() < realm_keyword.size() + 1) {
        return false;
    }
    for (std::size_t i = 0; i < realm_keyword.size(); ++i) {
        if (ascii_lower(trimmed[i]) != realm_keyword[i]) {
            return false;
        }
    }
    const char separator = trimmed[realm_keyword.size()];
    return separator == ' ' || separator == '\t';
}

// Lines end at LF; a CR right before the LF belongs to the break. A last piece without LF stays
// whole, its CR included.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        std::string_view line = text.substr(start, lf - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        start = lf + 1;
    }
    return lines;
}

} // namespace

std::string format_realm_line(RealmLineStyle style, std::string_view realm_host) {
    switch (style) {
    case RealmLineStyle::ConfigStyle:
        return fmt::format("SET realmList \"{}\"", realm_host);
    case RealmLineStyle::RealmlistStyle:
        break;
    }
    return fmt::format("set realmlist {}", realm_host);
}

std::string_view replace_realm_line(std::string_view line, std::string_view realm_line,
                                    bool &found) {
    if (!is_realm_line(support::trim_white_space(line))) {
        return line;
    }
    found = true;
    return realm_line;
}

void write_realm_line(const std::filesystem::path &path, RealmLineStyle style,
                      std::string_view realm_host) {
    const std::string realm_line = format_realm_line(style, realm_host);

    std::error_code ignored;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ignored);
    }

    std::error_code status_error;
    static_cast<void>(std::filesystem::status(path, status_error));
    if (status_error) {
        // A failed write is swallowed: the game starts all the same.
        (void)platform::write_file(path, realm_line + '\n');
        return;
    }

    // Nothing is written when the file cannot be opened or read (a folder included).
    const auto old_text = platform::read_file(path);
    if (!old_text || !support::is_valid_utf8(*old_text)) {
        return;
    }

    bool found = false;
    std::string text;
    text.reserve(old_text->size() + realm_line.size() + 2);
    bool first = true;
    for (const std::string_view line : split_lines(*old_text)) {
        if (!first) {
            text += '\n';
        }
        first = false;
        text += replace_realm_line(line, realm_line, found);
    }
    if (!found) {
        if (!text.empty() && text.back() != '\n') {
            text += '\n';
        }
        text += realm_line;
        text += '\n';
    }
    if (!old_text->empty() && old_text->back() == '\n' && text.back() != '\n') {
        text += '\n';
    }
    (void)platform::write_file(path, text);
}

} // namespace launch
