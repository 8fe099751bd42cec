#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace shell {

// The custom scheme and host on which the embedded front end is served.
inline constexpr std::string_view local_scheme = "launcher";
inline constexpr std::string_view local_origin = "launcher://localhost";

// True for a page of the embedded front end (the local origin), false for any other address.
bool is_local_page(std::string_view page_url);

struct Permission {
    std::string identifier;
    std::vector<std::string> allowed_commands;
    std::vector<std::string> denied_commands;
    std::optional<std::vector<std::string>> scope_allow; // JSON texts of the scope entries
    std::optional<std::vector<std::string>> scope_deny;
};

struct PermissionManifest {
    std::string key;
    std::map<std::string, Permission> permissions;
    std::optional<std::vector<std::string>> default_set;
};

struct CommandGrant {
    bool local_origin_only = true;
    std::vector<std::string> window_patterns; // glob patterns of window labels
};

// Read-only after start-up; checked on the main thread before any call runs.
class PermissionAuthority {
public:
    std::map<std::string, PermissionManifest> manifests;
    std::map<std::string, std::vector<CommandGrant>> grants; // by command key
    std::vector<std::string> opener_scope_allow;             // "mailto:*", "tel:*", ...
    bool has_app_manifest = true;

    // Success, or the not-allowed error naming the command.
    support::Result<> check(std::string_view command_key, std::string_view window_label,
                            std::string_view page_url) const;

    // The link opener's global scope.
    bool opener_allows(std::string_view url) const;
};

// Glob match of a window label ('*' any run, '?' one character).
bool window_label_matches(std::string_view pattern, std::string_view label);

PermissionAuthority build_permission_authority();

} // namespace shell
