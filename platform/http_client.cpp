#include "platform/http_client.hpp"

#include <array>

namespace platform {
namespace {

// Bytes a URL cannot carry as they are: controls, the space, bytes outside ASCII and the few
// printable ones that URLs reserve.
constexpr std::array<bool, 256> needs_encoding = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c <= 0x20; ++c)
        table[c] = true;
    for (int c = 0x7F; c < 256; ++c)
        table[c] = true;
    for (const char c : std::string_view("\"<>`{}|^\\"))
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

} // namespace

// Runs of bytes that stay as they are are appended at once: every file of a download has a URL.
void append_url_encoded(std::string &out, std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (!needs_encoding[u])
            continue;
        out.append(text.data() + run, i - run);
        const char escape[] = {'%', hex[u >> 4], hex[u & 0xF]};
        out.append(escape, sizeof escape);
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
}

} // namespace platform
