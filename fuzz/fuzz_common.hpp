#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzzing {

[[noreturn]] inline void fault(const char *what, std::string_view detail) {
    std::fprintf(stderr, "fuzz fault: %s: %.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

// A refusal ends in " at line L column C" and names a place inside the document.
inline void check_refusal(std::string_view document, const std::string &error) {
    const auto at = error.rfind(" at line ");
    if (at == std::string::npos)
        fault("refusal without a position", error);
    unsigned long line = 0;
    unsigned long column = 0;
    if (std::sscanf(error.c_str() + at, " at line %lu column %lu", &line, &column) != 2 ||
        line == 0)
        fault("malformed position", error);
    // Walk to the start of that line; the column may reach the line's end but not beyond.
    std::size_t start = 0;
    for (unsigned long l = 1; l < line; ++l) {
        const auto feed = document.find('\n', start);
        if (feed == std::string_view::npos)
            fault("line beyond the document", error);
        start = feed + 1;
    }
    auto end = document.find('\n', start);
    if (end == std::string_view::npos)
        end = document.size();
    else
        end += 1; // a place right after the line feed still counts as this line's end
    if (start + column > end)
        fault("column beyond the line", error);
}

} // namespace fuzzing
