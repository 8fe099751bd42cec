#pragma once

#include <string>
#include <utility>

#include <fmt/format.h>
#include <tl/expected.hpp>

namespace support {

// A value or the one error text that the player (or the caller) sees.
template <class T = void> class [[nodiscard]] Result : public tl::expected<T, std::string> {
public:
    using tl::expected<T, std::string>::expected;
};

template <class... A> tl::unexpected<std::string> fail(fmt::format_string<A...> text, A &&...args) {
    return tl::make_unexpected(fmt::format(text, std::forward<A>(args)...));
}

// A text made elsewhere, and the one way an error is passed up unchanged:
//   if (!dir) return fail_text(std::move(dir.error()));
inline tl::unexpected<std::string> fail_text(std::string text) {
    return tl::make_unexpected(std::move(text));
}

} // namespace support
