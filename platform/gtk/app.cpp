/*
 * Gathers plugins, typed state and the page-message and external-link handlers on a builder, then
 * build_and_run starts GTK and moves the options and handlers into the shared window state. It
 * then sets the default icon, joins the page scripts and opens the window before entering the GTK
 * loop. Handlers must be set before build_and_run, since it moves them out of the builder.
 */
#include "platform/gtk/app.hpp"

#include <cstdio>

#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/page_scripts.hpp"
#include "platform/gtk/window.hpp"

namespace platform::gtk {

Builder &Builder::plugin(Plugin plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
}

void Builder::manage_erased(std::type_index type, std::shared_ptr<void> value) {
    // emplace leaves the map as it is and reports false when the type is already present; the
    // process then ends with status 101, so no error reaches the caller and the first value stays
    // the only one.
    if (!state_.emplace(type, std::move(value)).second) {
        std::fprintf(stderr, "state for type '%s' is already being managed\n", type.name());
        exit_process(101);
    }
}

Builder &Builder::invoke_handler(MessageHandler handler) {
    handler_ = std::move(handler);
    return *this;
}

Builder &Builder::external_link_handler(ExternalLinkHandler handler) {
    external_link_ = std::move(handler);
    return *this;
}

support::Result<> Builder::build_and_run(ApplicationOptions options, SchemeHandler assets) {
    // The message names DISPLAY when it is set, e.g. "cannot open display :1", and says it is
    // unset otherwise.
    if (!gtk_init_check(nullptr, nullptr)) {
        const char *display = g_getenv("DISPLAY");
        if (display && *display)
            return support::fail("failed to initialize GTK: cannot open display {}", display);
        return support::fail("failed to initialize GTK: no display (DISPLAY is not set)");
    }

    // The signal callbacks in window.cpp read these fields; after the moves, the builder's own
    // handlers are moved-from.
    WindowState &state = window_state();
    state.options = options.window;
    state.scheme = options.scheme;
    state.assets = std::move(assets);
    state.handler = std::move(handler_);
    state.external_link = std::move(external_link_);

    const IconImage &icon = options.default_icon;
    // The icon is used only when the byte count matches width times height times 4, e.g. 32 by 32
    // needs 4096 bytes; otherwise the default icon is left unset. The pixbuf borrows the bytes
    // with no free function, which is why IconImage requires them to outlive the loop.
    if (icon.width > 0 && icon.height > 0 &&
        icon.rgba.size() ==
            static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4) {
        g_autoptr(GdkPixbuf) pixbuf =
            gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                     icon.height, icon.width * 4, nullptr, nullptr);
        gtk_window_set_default_icon(pixbuf);
    }

    // Injection order: the framework's script first, then the application's, then each plugin's in
    // the order plugin() added them.
    std::vector<std::string> scripts{framework_page_script()};
    scripts.insert(scripts.end(), options.page_scripts.begin(), options.page_scripts.end());
    for (const Plugin &plugin : plugins_)
        scripts.insert(scripts.end(), plugin.page_scripts.begin(), plugin.page_scripts.end());
    open_window(options, scripts);
    // Closing the window ends the process inside the loop, so the success below is reached only if
    // the loop quits some other way.
    gtk_main();
    return {};
}

} // namespace platform::gtk
