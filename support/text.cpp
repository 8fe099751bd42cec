/*
 * Decodes and encodes UTF-8 by hand and builds three text operations on it: trimming Unicode white
 * space from both ends, checking that a text is well-formed UTF-8, and lower-casing by the
 * generated Unicode tables, plus a hex digit reader. `decode` is the one validator they all share;
 * a byte it rejects ends trimming, fails validation and is copied unchanged by lower-casing.
 * Lower-casing first splits the whole text into pieces, because deciding whether a capital sigma
 * is final needs the pieces after it as well as before.
 */
#include "support/text.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

#include "support/lower_case_table.hpp"

namespace support {
namespace {

// Decodes one UTF-8 sequence at text[pos]; returns its length, or 0 when it is not valid.
std::size_t decode(std::string_view text, std::size_t pos, char32_t &cp) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(pos);
    const std::size_t left = text.size() - pos;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t length = 0;
    char32_t min = 0;
    // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, and leads above 0xF4 only
    // values past 0x10FFFF, so they fail here.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid.
    if (left < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, under the 0x800 minimum), values past
    // 0x10FFFF and UTF-16 surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return length;
}

bool is_white_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

bool in_ranges(std::span<const unicode::CodeRange> ranges, char32_t cp) {
    const auto after = std::upper_bound(
        ranges.begin(), ranges.end(), cp,
        [](char32_t value, const unicode::CodeRange &range) { return value < range.first; });
    // The ranges are sorted and disjoint, so only the last range starting at or before cp can hold
    // it.
    return after != ranges.begin() && cp <= std::prev(after)->last;
}

template <class Entry> const Entry *find_mapping(std::span<const Entry> table, char32_t cp) {
    const auto found =
        std::lower_bound(table.begin(), table.end(), cp,
                         [](const Entry &entry, char32_t value) { return entry.from < value; });
    // An absent code point gives null, and the caller falls through to the next table or copies
    // cp.
    return found != table.end() && found->from == cp ? &*found : nullptr;
}

// One decoded piece of a text: a code point, or a byte that is no valid UTF-8 (copied as it is).
struct Piece {
    char32_t cp;
    // When false, only `byte` means anything and `cp` is 0.
    bool valid;
    char byte;
};

// Capital sigma at the end of a word: a cased letter before it and none after it, with
// case-ignorable characters (apostrophes, combining marks) skipped on both sides.
bool is_final_sigma(const std::vector<Piece> &pieces, std::size_t at) {
    const auto cased = [](const Piece &p) {
        return p.valid && in_ranges(unicode::cased_ranges, p.cp);
    };
    const auto ignorable = [](const Piece &p) {
        return p.valid && in_ranges(unicode::case_ignorable_ranges, p.cp);
    };
    std::size_t before = at;
    while (before > 0 && ignorable(pieces[before - 1]))
        --before;
    // An invalid byte is neither cased nor ignorable, so it ends the scan on either side.
    if (before == 0 || !cased(pieces[before - 1]))
        return false;
    std::size_t after = at + 1;
    while (after < pieces.size() && ignorable(pieces[after]))
        ++after;
    // Reaching the end of the text also counts as the end of the word.
    return after == pieces.size() || !cased(pieces[after]);
}

} // namespace

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        char32_t cp = 0;
        const std::size_t length = decode(text, begin, cp);
        if (length == 0 || !is_white_space(cp))
            break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Walk back to the start of the last sequence.
        std::size_t start = end - 1;
        // Steps back over at most three continuation bytes, the most one sequence can have, and
        // never before `begin`.
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
               end - start < 4) {
            --start;
        }
        char32_t cp = 0;
        const std::size_t length = decode(text, start, cp);
        // The sequence must end exactly at `end`; stray continuation bytes or an invalid sequence
        // stop the trimming there.
        if (length != end - start || !is_white_space(cp))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool is_valid_utf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Fast path over ASCII runs: file lists and logs are mostly ASCII.
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        char32_t cp = 0;
        const std::size_t length = decode(text, pos, cp);
        if (length == 0)
            return false;
        pos += length;
    }
    return true;
}

void append_utf8(std::string &out, char32_t cp) {
    // Values up to 0x10FFFF, as decode and the tables give, fit one of these four forms; 0xE9 is
    // written as C3 A9.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string to_lower(std::string_view text) {
    std::vector<Piece> pieces;
    pieces.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t cp = 0;
        const std::size_t length = decode(text, pos, cp);
        if (length == 0) {
            pieces.push_back({0, false, text[pos]});
            ++pos;
        } else {
            pieces.push_back({cp, true, 0});
            pos += length;
        }
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece &piece = pieces[i];
        if (!piece.valid) {
            out += piece.byte;
        } else if (piece.cp == unicode::final_sigma_from && is_final_sigma(pieces, i)) {
            append_utf8(out, unicode::final_sigma_to);
        } else if (const auto *several = find_mapping(unicode::lower_severals, piece.cp)) {
            for (std::size_t k = 0; k < several->length; ++k)
                append_utf8(out, several->to[k]);
        } else if (const auto *single = find_mapping(unicode::lower_singles, piece.cp)) {
            append_utf8(out, single->to);
        } else {
            append_utf8(out, piece.cp);
        }
    }
    return out;
}

// The -1 answer tells a non-hex character apart from every digit value 0 to 15.
int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace support
