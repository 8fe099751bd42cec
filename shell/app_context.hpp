#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/assets.hpp"
#include "shell/identity.hpp"
#include "shell/permissions.hpp"

namespace shell {

struct WindowSettings {
    std::string label = "main";
    std::string url = "index.html";
    std::string title;
    double width = 0;
    double height = 0;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool shadow = true;
    bool transparent = false;
    bool visible = true;
    bool focus = true;
    bool skip_taskbar = false;
    bool zoom_hotkeys = false;
    bool incognito = false;
    bool drag_drop = true;
    std::optional<bool> devtools; // not set: the framework's default (off in release)
};

struct Icon {
    std::span<const unsigned char> rgba; // rows top to bottom, 4 bytes a pixel
    int width = 0;
    int height = 0;
};

struct AppContext {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowSettings> windows;
    PackageDetails package;
    AssetTable assets;
    Icon default_icon;
    std::vector<std::string> global_scripts; // added to every page ahead of its own scripts
    PermissionAuthority permissions;
};

AppContext build_app_context(AssetTable assets);

ApplicationInfo application_info(const AppContext &context);

} // namespace shell
