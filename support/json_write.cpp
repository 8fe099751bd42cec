#include "support/json_write.hpp"

#include <cmath>

#include <fmt/format.h>

namespace support::json {

void write_string(std::string &out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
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
            if (u < 0x20) {
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void write_u64(std::string &out, std::uint64_t value) {
    fmt::format_to(std::back_inserter(out), "{}", value);
}

void write_double(std::string &out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // fmt's default form is the shortest that reads back as the same value.
    fmt::format_to(std::back_inserter(out), "{}", value);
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
