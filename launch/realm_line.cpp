#include "launch/realm_line.hpp"

#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>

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

// The whole content, or nothing when the file cannot be opened or read (a folder included).
std::optional<std::string> read_whole_file(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text;
    char buffer[16384];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) {
        return std::nullopt;
    }
    return text;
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

void write_whole_file(const std::filesystem::path &path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // A failed write is swallowed: the game starts all the same.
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
        write_whole_file(path, realm_line + '\n');
        return;
    }

    const std::optional<std::string> old_text = read_whole_file(path);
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
    write_whole_file(path, text);
}

} // namespace launch
