/*
 * Checks the fixed identity, single window's settings, package fields, permission count and
 * default icon that build_app_context derives from the built asset table. Each test builds the
 * context afresh from build_asset_table, so both depend on an embedded front-end build.
 */
#include <gtest/gtest.h>

#include "shell/app_context.hpp"

namespace {

TEST(AppContext, IdentityAndTheOneWindow) {
    const auto context = shell::build_app_context(shell::build_asset_table());
    EXPECT_EQ(context.product_name, "launcher");
    EXPECT_EQ(context.version, "0.1.0");
    EXPECT_EQ(context.identifier, "com.vantel.launcher");

    // The window is indexed below only after exactly one is confirmed.
    ASSERT_EQ(context.windows.size(), 1u);
    const auto &window = context.windows[0];
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.url, "index.html");
    EXPECT_EQ(window.title, "Quarn Launcher");
    EXPECT_EQ(window.width, 1100.0);
    EXPECT_EQ(window.height, 680.0);
    EXPECT_FALSE(window.resizable);
    EXPECT_FALSE(window.maximizable);
    EXPECT_TRUE(window.minimizable);
    EXPECT_TRUE(window.closable);
    EXPECT_FALSE(window.decorations);
    EXPECT_TRUE(window.shadow);
    EXPECT_FALSE(window.transparent);
    EXPECT_TRUE(window.visible);
    EXPECT_TRUE(window.focus);
    EXPECT_FALSE(window.skip_taskbar);
    EXPECT_FALSE(window.zoom_hotkeys);
    EXPECT_FALSE(window.incognito);
    EXPECT_TRUE(window.drag_drop);
    // Devtools is left unset, not set to false.
    EXPECT_FALSE(window.devtools.has_value());

    EXPECT_EQ(context.package.name, "launcher");
    EXPECT_EQ(context.package.package_name, "launcher");
    EXPECT_EQ(context.package.authors, "you");
    EXPECT_EQ(std::tie(context.package.major, context.package.minor, context.package.patch),
              std::make_tuple(0u, 1u, 0u));
    EXPECT_FALSE(context.package.description.empty());

    EXPECT_EQ(context.permissions.grants.size(), 101u);
    EXPECT_TRUE(context.assets.get("/index.html").has_value());
}

TEST(AppContext, DefaultIconIsA256SquareWithTransparentTopRow) {
    const auto context = shell::build_app_context(shell::build_asset_table());
    const auto &icon = context.default_icon;
    EXPECT_EQ(icon.width, 256);
    EXPECT_EQ(icon.height, 256);
    // 256 × 256 pixels × 4 RGBA bytes = 262144 bytes, and the alpha of pixel i sits at byte i*4+3.
    ASSERT_EQ(icon.rgba.size(), 262144u);
    for (int x = 0; x < 256; ++x)
        EXPECT_EQ(icon.rgba[static_cast<std::size_t>(x) * 4 + 3], 0) << x;
    // The last byte is the alpha of the last pixel, number 65535.
    EXPECT_EQ(icon.rgba[262144 - 1], 0);        // bottom-right corner
    // Row 255 starts at pixel 255*256 = 65280, so its first alpha is byte 65280*4+3 = 261123.
    EXPECT_EQ(icon.rgba[255 * 256 * 4 + 3], 0); // bottom-left corner
}

} // namespace
