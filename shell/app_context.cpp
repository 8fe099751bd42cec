/*
 * Assembles the shell's application context from the product identity, a single main window, the
 * embedded asset table passed in, the icon pixels linked into the program, the global page scripts
 * and the permission authority. main_window sets every WindowSettings field explicitly rather than
 * leaning on the struct's defaults. build_app_context moves the identity's strings and package
 * into the context, leaving the local Identity moved-from.
 */
#include "shell/app_context.hpp"

#include "shell/global_scripts.hpp"

// The 256 x 256 RGBA emblem, assembled into the read-only data by the build.
extern "C" const unsigned char launcher_default_icon_rgba[];

namespace shell {
namespace {

constexpr int icon_side = 256;
// Four bytes a pixel: 256 * 256 * 4 = 262144. That is the length of the span laid over the linked
// icon symbol, so that data must hold at least this many bytes.
constexpr std::size_t icon_bytes = std::size_t{icon_side} * icon_side * 4;

WindowSettings main_window() {
    WindowSettings window;
    window.label = "main";
    window.url = "index.html";
    window.title = "Quarn Launcher";
    window.width = 1100.0;
    window.height = 680.0;
    // Not resizable, not maximizable and drawn without system decorations; each of these differs
    // from the WindowSettings defaults.
    window.resizable = false;
    window.maximizable = false;
    window.minimizable = true;
    window.closable = true;
    window.decorations = false;
    window.shadow = true;
    window.transparent = false;
    window.visible = true;
    window.focus = true;
    window.skip_taskbar = false;
    window.zoom_hotkeys = false;
    window.incognito = false; // the page's settings in local storage persist between runs
    window.drag_drop = true;
    window.devtools.reset();
    return window;
}

} // namespace

AppContext build_app_context(AssetTable assets) {
    Identity identity = product_identity();
    AppContext context{
        .product_name = std::move(identity.product_name),
        .version = std::move(identity.version),
        .identifier = std::move(identity.identifier),
        .windows = {main_window()},
        .package = std::move(identity.package),
        .assets = std::move(assets),
        .default_icon = Icon{std::span<const unsigned char>(launcher_default_icon_rgba, icon_bytes),
                             icon_side, icon_side},
        .global_scripts = global_api_scripts(),
        .permissions = build_permission_authority(),
    };
    return context;
}

ApplicationInfo application_info(const AppContext &context) {
    // Delegates to the overload that takes the package details and identifier. Its answer reflects
    // what build_app_context moved in from the identity.
    return application_info(context.package, context.identifier);
}

} // namespace shell
