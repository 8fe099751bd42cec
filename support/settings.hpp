#pragma once

#include <string>

namespace support {

struct Settings {
    std::string distribution_base_url; // ends with "/"
    std::string document_key;          // exactly 32 bytes in a sound build; never logged
    std::string realm_host;
};

// The settings this build was configured with (generated source).
Settings builtin_settings();

} // namespace support
