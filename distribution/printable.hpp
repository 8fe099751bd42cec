#pragma once

namespace distribution::json {

// Whether a quoted text in a refusal shows this code point as an escape instead of itself.
bool is_shown_escaped(char32_t cp);

} // namespace distribution::json
