#include "support/json_write.hpp"

#include <array>
#include <cmath>

#include <fmt/compile.h>
#include <fmt/format.h>

namespace support::json {

namespace {

void write_escape(std::string &out, unsigned char c) {
    static constexpr char hex[] = "0123456789abcdef";
    switch (c) {
    case '"':
        out += "\\\"";
        break;
    case '\\':
        out += "\\\\";
        break;
    case '\b':
        out += "\\b";
        break;
    case '\f':
        out += "\\f";
        break;
    case '\n':
        out += "\\n";
        break;
    case '\r':
        out += "\\r";
        break;
    case '\t':
        out += "\\t";
        break;
    default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
}

} // namespace

// Runs of bytes that need no escape are appended at once: answers carry thousands of paths.
void write_string(std::string &out, std::string_view text) {
    out += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!needs_escape[c])
            continue;
        out.append(text.data() + run, i - run);
        write_escape(out, c);
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
    out += '"';
}

void write_u64(std::string &out, std::uint64_t value) {
    const fmt::format_int digits(value);
    out.append(digits.data(), digits.size());
}

void write_double(std::string &out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // fmt's default form is the shortest that reads back as the same value (at most 24 bytes).
    // Compiled, the format goes straight to the number's writer.
    char buffer[32];
    const char *end = fmt::format_to(buffer, FMT_COMPILE("{}"), value);
    out.append(buffer, static_cast<std::size_t>(end - buffer));
}

void write_bool(std::string &out, bool value) {
    out += value ? "true" : "false";
}

void write_key(std::string &out, std::string_view key, bool first) {
    if (!first)
        out += ',';
    write_string(out, key);
    out += ':';
}

std::string quoted(std::string_view text) {
    std::string out;
    write_string(out, text);
    return out;
}

} // namespace support::json
