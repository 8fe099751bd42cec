/*
 * Builds the authority that decides which commands a window may call and which URLs the opener may
 * open. Fixed manifests are assembled for the application's own commands, for each framework
 * family with a "core" manifest over them, and for the opener. The main window's permission
 * references are then resolved recursively through default sets into one set of command keys and
 * one list of URL patterns. At call time, check looks up the command's grants and glob-matches the
 * window label and page, while opener_allows glob-matches a URL against the collected patterns.
 */
#include "shell/permissions.hpp"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

namespace shell {
namespace {

// Glob match of a whole text: '*' any run of characters (also none), '?' one character.
bool glob_match(std::string_view pattern, std::string_view text) {
    // p and t walk pattern and text; star remembers the last '*' seen and resume the text position
    // it was last tried from, so a mismatch backtracks only to that star.
    std::size_t p = 0, t = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            // A star first matches nothing; resume records where, so that it can later take one
            // more character.
            star = p++;
            resume = t;
        } else if (star != std::string_view::npos) {
            // On a mismatch after a star, the star takes one more text character and the pattern
            // restarts just past it. For "a*c" against "abc": 'a' matches, the star matches
            // nothing, 'c' fails against 'b', the star takes 'b', then 'c' matches.
            p = star + 1;
            t = ++resume;
        } else {
            // No star to fall back on, so the mismatch is final.
            return false;
        }
    }
    // The text is used up, so only trailing stars may remain: "a*" matches "a" but "a?" does not,
    // and an empty pattern matches only empty text.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// The application's own manifest sits under the framework's reserved key.
constexpr std::string_view app_manifest_key = "__app__";

// One family of the framework's operations: each operation has an allow and a deny permission;
// the default set allows the operations listed first.
struct Family {
    // Key under which the manifest is registered and which qualifies its references, such as
    // "core:window".
    std::string_view manifest_key;
    // Prefix of the command keys: operation "center" of family "window" gives the key
    // "window.center".
    std::string_view family;
    // Operations whose allow permission goes into the family's default set.
    std::vector<std::string_view> default_operations;
    // Operations that get allow and deny permissions but stay out of the default set.
    std::vector<std::string_view> other_operations;
};

// Built once on first call and then shared; the views point at string literals, so they stay
// valid.
const std::vector<Family> &framework_families() {
    static const std::vector<Family> families = {
        {"core:app",
         "app",
         {"version", "name", "framework_version", "identifier", "bundle_type", "register_listener",
          "remove_listener"},
         {"show", "hide", "set_theme", "fetch_data_store_identifiers", "remove_data_store",
          "default_window_icon", "set_dock_visibility"}},
        {"core:event", "event", {"emit", "emit_to", "listen", "unlisten"}, {}},
        {"core:image", "image", {"new", "from_bytes", "from_path", "rgba", "size"}, {}},
        {"core:menu",
         "menu",
         {"new",
          "append",
          "prepend",
          "insert",
          "remove",
          "remove_at",
          "items",
          "get",
          "popup",
          "create_default",
          "set_as_app_menu",
          "set_as_window_menu",
          "text",
          "set_text",
          "is_enabled",
          "set_enabled",
          "set_accelerator",
          "set_as_window_list_menu",
          "set_as_help_menu",
          "is_checked",
          "set_checked",
          "set_icon"},
         {}},
        {"core:path",
         "path",
         {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
          "is_absolute"},
         {}},
        {"core:resources", "resources", {"close"}, {}},
        {"core:tray",
         "tray",
         {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
          "set_visible", "set_temp_dir_path", "set_icon_as_template",
          "set_show_menu_on_left_click"},
         {}},
        {"core:webview",
         "webview",
         {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"},
         {"create_webview", "create_webview_window", "webview_close", "set_webview_size",
          "set_webview_position", "set_webview_focus", "set_webview_zoom", "webview_hide",
          "webview_show", "print", "reparent", "clear_all_browsing_data",
          "set_webview_background_color", "set_webview_auto_resize"}},
        {"core:window",
         "window",
         {"get_all_windows",
          "scale_factor",
          "inner_position",
          "outer_position",
          "inner_size",
          "outer_size",
          "is_fullscreen",
          "is_minimized",
          "is_maximized",
          "is_focused",
          "is_decorated",
          "is_resizable",
          "is_maximizable",
          "is_minimizable",
          "is_closable",
          "is_visible",
          "is_enabled",
          "is_always_on_top",
          "title",
          "theme",
          "current_monitor",
          "primary_monitor",
          "monitor_from_point",
          "available_monitors",
          "cursor_position",
          "toggle_maximize"},
         {"center",
          "minimize",
          "close",
          "start_dragging",
          "create",
          "destroy",
          "maximize",
          "unmaximize",
          "unminimize",
          "show",
          "hide",
          "set_resizable",
          "set_maximizable",
          "set_minimizable",
          "set_closable",
          "set_title",
          "set_decorations",
          "set_shadow",
          "set_effects",
          "set_always_on_top",
          "set_always_on_bottom",
          "set_visible_on_all_workspaces",
          "set_content_protected",
          "set_size",
          "set_min_size",
          "set_max_size",
          "set_size_constraints",
          "set_position",
          "set_fullscreen",
          "set_simple_fullscreen",
          "set_focus",
          "set_focusable",
          "set_skip_taskbar",
          "set_cursor_grab",
          "set_cursor_visible",
          "set_cursor_icon",
          "set_cursor_position",
          "set_ignore_cursor_events",
          "start_resize_dragging",
          "request_user_attention",
          "set_progress_bar",
          "set_badge_count",
          "set_overlay_icon",
          "set_badge_label",
          "set_icon",
          "set_title_bar_style",
          "set_theme",
          "set_background_color",
          "set_enabled",
          "set_traffic_light_position"}},
    };
    return families;
}

// Identifiers use dashes where operation names use underscores: "set_title" becomes "set-title".
std::string dashed(std::string_view operation) {
    std::string text(operation);
    std::replace(text.begin(), text.end(), '_', '-');
    return text;
}

Permission allow(std::string identifier, std::vector<std::string> commands) {
    Permission permission;
    permission.identifier = std::move(identifier);
    permission.allowed_commands = std::move(commands);
    return permission;
}

Permission deny(std::string identifier, std::string command) {
    Permission permission;
    permission.identifier = std::move(identifier);
    permission.denied_commands = {std::move(command)};
    return permission;
}

// The identifier is copied first because the key and the moved permission are arguments of the
// same call, whose evaluation order is unspecified.
void add(PermissionManifest &manifest, Permission permission) {
    const auto identifier = permission.identifier;
    manifest.permissions.emplace(identifier, std::move(permission));
}

// Every operation gets "allow-" and "deny-" permissions for the command key
// "<family>.<operation>", and only default operations' allow identifiers join the default set;
// core:window's default thus allows "is_focused" but not "center".
PermissionManifest family_manifest(const Family &family) {
    PermissionManifest manifest;
    manifest.key = std::string(family.manifest_key);
    // The default set exists even if it stays empty, because resolving "<key>:default" reads it
    // with value().
    manifest.default_set.emplace();
    const auto add_operation = [&](std::string_view operation, bool in_default) {
        const auto key = std::string(family.family) + "." + std::string(operation);
        add(manifest, allow("allow-" + dashed(operation), {key}));
        add(manifest, deny("deny-" + dashed(operation), key));
        if (in_default)
            manifest.default_set->push_back("allow-" + dashed(operation));
    };
    for (const auto operation : family.default_operations)
        add_operation(operation, true);
    for (const auto operation : family.other_operations)
        add_operation(operation, false);
    return manifest;
}

PermissionManifest opener_manifest() {
    PermissionManifest manifest;
    manifest.key = "opener";
    add(manifest, allow("allow-open-url", {"opener.open_url"}));
    add(manifest, allow("allow-open-path", {"opener.open_path"}));
    add(manifest, allow("allow-reveal-item-in-dir", {"opener.reveal_item_in_dir"}));
    // This permission grants no command; it only adds URL patterns. Each is stored as JSON text
    // with a "url" member, which resolve parses back out.
    auto urls = allow("allow-default-urls", {});
    urls.scope_allow = std::vector<std::string>{};
    for (const auto *pattern : {"mailto:*", "tel:*", "http://*", "https://*"}) {
        urls.scope_allow->push_back(nlohmann::json{{"url", pattern}}.dump());
    }
    add(manifest, std::move(urls));
    add(manifest, deny("deny-open-url", "opener.open_url"));
    add(manifest, deny("deny-open-path", "opener.open_path"));
    add(manifest, deny("deny-reveal-item-in-dir", "opener.reveal_item_in_dir"));
    // The default allows opening URLs and revealing items but not opening paths.
    manifest.default_set = {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"};
    return manifest;
}

// It has no default set, so it is reached only through bare identifiers such as
// "allow-launch-game".
PermissionManifest app_manifest() {
    PermissionManifest manifest;
    manifest.key = std::string(app_manifest_key);
    add(manifest, allow("allow-check-for-updates", {"check_for_updates"}));
    // Whoever may start a download may also cancel it.
    add(manifest, allow("allow-download-updates", {"download_updates", "cancel_download"}));
    add(manifest, allow("allow-fetch-articles", {"fetch_articles"}));
    add(manifest, allow("allow-get-install-dir", {"get_install_dir"}));
    add(manifest, allow("allow-launch-game", {"launch_game"}));
    add(manifest, allow("allow-repair-check", {"repair_check"}));
    return manifest;
}

// What the window "main" holds: default sets, four window operations, the application's six.
const std::vector<std::string_view> main_window_permissions = {
    "core:default",
    "core:window:allow-center",
    "core:window:allow-minimize",
    "core:window:allow-close",
    "core:window:allow-start-dragging",
    "opener:default",
    "allow-check-for-updates",
    "allow-download-updates",
    "allow-fetch-articles",
    "allow-get-install-dir",
    "allow-launch-game",
    "allow-repair-check",
};

// Collects the results of every resolved reference: the set drops repeated commands, while the
// pattern list keeps every pattern in the order met.
struct Resolved {
    std::set<std::string> commands;
    std::vector<std::string> scope_allow;
};

// A permission reference is "<manifest key>:<identifier>", or a bare identifier of the
// application's own manifest.
void resolve(const std::map<std::string, PermissionManifest> &manifests, std::string_view reference,
             Resolved &out) {
    // Splitting at the last colon turns "core:window:allow-center" into key "core:window" and
    // identifier "allow-center"; "allow-launch-game" has no colon and goes to the application's
    // manifest.
    const auto colon = reference.rfind(':');
    const auto manifest_key =
        colon == std::string_view::npos ? app_manifest_key : reference.substr(0, colon);
    const auto identifier =
        colon == std::string_view::npos ? reference : reference.substr(colon + 1);
    // at throws std::out_of_range for an unknown manifest key or identifier, so every reference
    // must name a registered manifest and permission.
    const auto &manifest = manifests.at(std::string(manifest_key));
    if (identifier == "default") {
        for (const auto &entry : manifest.default_set.value()) {
            // Entries with a key, such as core's "core:app:default", are resolved as written; bare
            // ones, such as the opener's "allow-open-url", get this manifest's key first.
            // "core:default" therefore expands to every family's default.
            if (entry.find(':') != std::string::npos) {
                resolve(manifests, entry, out);
            } else {
                resolve(manifests, manifest.key + ":" + entry, out);
            }
        }
        return;
    }
    const auto &permission = manifest.permissions.at(std::string(identifier));
    out.commands.insert(permission.allowed_commands.begin(), permission.allowed_commands.end());
    if (permission.scope_allow) {
        for (const auto &entry : *permission.scope_allow) {
            out.scope_allow.push_back(nlohmann::json::parse(entry).at("url").get<std::string>());
        }
    }
}

} // namespace

// The page must start with the local origin, and nothing may extend its authority: a following
// ":8080" or extra host letters fail, while nothing, a path, a query or a fragment pass.
bool is_local_page(std::string_view page_url) {
    if (page_url.substr(0, local_origin.size()) != local_origin) {
        return false;
    }
    // The authority ends right after the host: no port, no longer host name.
    const auto rest = page_url.substr(local_origin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

// One grant is enough: its origin rule must be met and one of its window patterns must match the
// label. A command with no grant entry, or whose grants all miss, fails with its key in the error.
support::Result<> PermissionAuthority::check(std::string_view command_key,
                                             std::string_view window_label,
                                             std::string_view page_url) const {
    if (const auto found = grants.find(std::string(command_key)); found != grants.end()) {
        for (const auto &grant : found->second) {
            if (grant.local_origin_only && !is_local_page(page_url))
                continue;
            for (const auto &pattern : grant.window_patterns) {
                if (glob_match(pattern, window_label))
                    return {};
            }
        }
    }
    return support::fail("command `{}` not allowed by the window's permissions", command_key);
}

// True when any collected pattern matches the whole URL; with no patterns, every URL is refused.
bool PermissionAuthority::opener_allows(std::string_view url) const {
    return std::any_of(opener_scope_allow.begin(), opener_scope_allow.end(),
                       [&](const std::string &pattern) { return glob_match(pattern, url); });
}

// Gives other code the same whole-text glob rule that the grants use.
bool window_label_matches(std::string_view pattern, std::string_view label) {
    return glob_match(pattern, label);
}

// Every manifest is registered before any reference is resolved, because default sets point across
// manifests.
PermissionAuthority build_permission_authority() {
    PermissionAuthority authority;
    auto &manifests = authority.manifests;
    manifests.emplace(std::string(app_manifest_key), app_manifest());

    // Core holds no permissions of its own, only a default set that names each family's default in
    // family order.
    PermissionManifest core;
    core.key = "core";
    core.default_set.emplace();
    for (const auto &family : framework_families()) {
        auto manifest = family_manifest(family);
        core.default_set->push_back(manifest.key + ":default");
        manifests.emplace(manifest.key, std::move(manifest));
    }
    // Core is added only after the loop, once its default set lists every family.
    manifests.emplace(core.key, std::move(core));
    manifests.emplace("opener", opener_manifest());

    Resolved resolved;
    for (const auto reference : main_window_permissions)
        resolve(manifests, reference, resolved);
    // Every resolved command gets the same single grant for the window pattern "main", which
    // replaces any earlier entry for that key.
    for (const auto &command : resolved.commands) {
        authority.grants[command] = {CommandGrant{true, {"main"}}};
    }
    authority.opener_scope_allow = std::move(resolved.scope_allow);
    authority.has_app_manifest = true;
    return authority;
}

} // namespace shell
