/*
 * Implements the page-facing event sink and the framework's window operations on the single GTK
 * window held in window_state. Events are checked as JSON, turned into a script call, posted to
 * the main thread and evaluated in the web view if one exists by then. The operations read the
 * GtkWindow and its GdkWindow directly and fail with "the window is not open" until open_window
 * has stored them. GTK's logical coordinates are converted to physical pixels by multiplying by
 * the integer scale factor. Both objects are heap singletons that are never destroyed, so posted
 * work and late calls can still reach them.
 */
#include "platform/gtk/operations.hpp"

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/window.hpp"
#include "support/json_write.hpp"

namespace platform::gtk {

namespace {

class PageEvents final : public support::EventSink {
public:
    support::Result<> emit(std::string_view event, std::string payload_json) override {
        // The payload is spliced verbatim into script source as the second argument, so text that
        // is not JSON would break the script or change its meaning.
        if (!nlohmann::json::accept(payload_json))
            return support::fail("the payload of the event \"{}\" is not JSON", event);
        // The existence check makes an event that arrives before the page's hub is defined do
        // nothing instead of throwing in the page. For example, event progress with payload
        // {"n":1} yields the hub's emit called with the quoted name and {"n":1}.
        std::string script = "window.__LAUNCHER_INTERNALS__&&window.__LAUNCHER_INTERNALS__.emit(";
        script += support::json::quoted(event);
        script += ',';
        script += payload_json;
        script += ')';
        // emit may run off the main thread; posting keeps WebKit calls on the loop thread and
        // keeps events in emit order. The view is looked up when the work runs, so an event with
        // no view is dropped, and the script's result is never collected.
        main_thread().post([script = std::move(script)] {
            if (WebKitWebView *view = window_state().view)
                webkit_web_view_evaluate_javascript(view, script.c_str(),
                                                    static_cast<gssize>(script.size()), nullptr,
                                                    nullptr, nullptr, nullptr, nullptr);
        });
        return {};
    }
};

Position physical(Position logical, int scale) {
    // For example, logical (100, 50) at scale 2 gives (200, 100).
    return {logical.x * scale, logical.y * scale};
}

Size physical(Size logical, int scale) {
    return {logical.width * scale, logical.height * scale};
}

// The window's surface, once it is on the screen.
support::Result<GdkWindow *> shown_window() {
    GtkWidget *window = window_state().window;
    if (!window)
        return support::fail("the window is not open");
    // The surface is null until the widget is realized, so an open but never-shown window fails
    // with its own message.
    GdkWindow *surface = gtk_widget_get_window(window);
    if (!surface)
        return support::fail("the window is not shown");
    return surface;
}

class WindowOperations final : public FrameworkOperations {
public:
    support::Result<> center_window() override {
        GtkWidget *window = window_state().window;
        if (!window)
            return support::fail("the window is not open");
        GdkDisplay *display = gtk_widget_get_display(window);
        GdkWindow *surface = gtk_widget_get_window(window);
        // Prefers the monitor under the window, then the primary one when the window has no
        // surface yet, then the first monitor; it fails only when none exists.
        GdkMonitor *monitor = surface ? gdk_display_get_monitor_at_window(display, surface)
                                      : gdk_display_get_primary_monitor(display);
        if (!monitor)
            monitor = gdk_display_get_monitor(display, 0);
        if (!monitor)
            return support::fail("no monitor to centre the window on");
        GdkRectangle area;
        gdk_monitor_get_workarea(monitor, &area);
        int width = 0, height = 0;
        gtk_window_get_size(GTK_WINDOW(window), &width, &height);
        // The work area excludes panels and docks. For example, a work area at x 0 and 1920 wide
        // with an 800 wide window gives x = 0 + (1920 - 800) / 2 = 560; all values here are
        // logical units, as gtk_window_move takes them.
        gtk_window_move(GTK_WINDOW(window), area.x + (area.width - width) / 2,
                        area.y + (area.height - height) / 2);
        return {};
    }

    support::Result<> minimize_window() override {
        // Without a window nothing happens and the call still succeeds.
        if (GtkWidget *window = window_state().window)
            gtk_window_iconify(GTK_WINDOW(window));
        return {};
    }

    // exit_process never returns, so no Result is ever produced.
    support::Result<> close_window() override { exit_process(0); }

    support::Result<> start_dragging() override {
        const WindowState &state = window_state();
        if (!state.window)
            return support::fail("the window is not open");
        // gtk_window_begin_move_drag needs the button, root position and timestamp of the press
        // that starts the drag; on_button_press records the last single primary press, and without
        // one the call fails.
        if (!state.press.known)
            return support::fail("no mouse press to drag the window from");
        gtk_window_begin_move_drag(GTK_WINDOW(state.window), static_cast<gint>(state.press.button),
                                   state.press.x_root, state.press.y_root, state.press.time);
        return {};
    }

    // The window is not maximizable: the drag region's double press changes nothing.
    support::Result<> toggle_maximize() override { return {}; }

    support::Result<std::vector<std::string>> window_labels() override {
        const WindowState &state = window_state();
        if (!state.window)
            return support::fail("the window is not open");
        // Always exactly one label, the one from the window's options.
        return std::vector<std::string>{state.options.label};
    }

    support::Result<WindowGeometry> window_geometry() override {
        auto surface = shown_window();
        // Forwards the text of shown_window's error unchanged.
        if (!surface)
            return support::fail_text(std::move(surface.error()));
        GtkWidget *window = window_state().window;
        // One integer factor for the window, applied alike to the origin, the client size and the
        // frame.
        const int scale = gtk_widget_get_scale_factor(window);
        WindowGeometry geometry;
        geometry.scale_factor = scale;
        int x = 0, y = 0;
        // The client area's top-left corner in root-window coordinates.
        gdk_window_get_origin(*surface, &x, &y);
        geometry.inner_position = physical(Position{x, y}, scale);
        geometry.inner_size =
            physical(Size{gdk_window_get_width(*surface), gdk_window_get_height(*surface)}, scale);
        // What the window manager draws around the client area, if anything.
        GdkRectangle frame;
        // Without decorations the frame matches the client rectangle, so outer equals inner.
        gdk_window_get_frame_extents(*surface, &frame);
        geometry.outer_position = physical(Position{frame.x, frame.y}, scale);
        geometry.outer_size = physical(Size{frame.width, frame.height}, scale);
        return geometry;
    }

    support::Result<WindowFlags> window_flags() override {
        const WindowState &state = window_state();
        if (!state.window)
            return support::fail("the window is not open");
        GtkWindow *window = GTK_WINDOW(state.window);
        GdkWindow *surface = gtk_widget_get_window(state.window);
        // Before the window is realized there are no state bits, so fullscreen, minimized,
        // maximized and always_on_top all read false.
        const GdkWindowState shown = surface ? gdk_window_get_state(surface) : GdkWindowState{};
        WindowFlags flags;
        flags.fullscreen = (shown & GDK_WINDOW_STATE_FULLSCREEN) != 0;
        flags.minimized = (shown & GDK_WINDOW_STATE_ICONIFIED) != 0;
        flags.maximized = (shown & GDK_WINDOW_STATE_MAXIMIZED) != 0;
        flags.focused = gtk_window_is_active(window);
        flags.decorated = gtk_window_get_decorated(window);
        flags.resizable = gtk_window_get_resizable(window);
        // GTK has no such switches: the window's settings say.
        flags.maximizable = state.options.maximizable && flags.resizable;
        flags.minimizable = state.options.minimizable;
        flags.closable = gtk_window_get_deletable(window);
        flags.visible = gtk_widget_is_visible(state.window);
        flags.enabled = gtk_widget_is_sensitive(state.window);
        flags.always_on_top = (shown & GDK_WINDOW_STATE_ABOVE) != 0;
        return flags;
    }

    support::Result<std::string> window_title() override {
        GtkWidget *window = window_state().window;
        if (!window)
            return support::fail("the window is not open");
        const char *title = gtk_window_get_title(GTK_WINDOW(window));
        return std::string(title ? title : "");
    }

    // The theme follows the desktop's: a dark one by its preference or by its name.
    support::Result<Theme> window_theme() override {
        // Without default settings the answer is light rather than an error.
        GtkSettings *settings = gtk_settings_get_default();
        if (!settings)
            return Theme::light;
        gboolean prefer_dark = FALSE;
        g_autofree char *name = nullptr;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                     &name, nullptr);
        g_autofree char *lower = name ? g_ascii_strdown(name, -1) : nullptr;
        // The explicit preference wins; otherwise the lowered name decides, e.g. "Adwaita-dark"
        // becomes "adwaita-dark", which ends with "dark", while "Adwaita" stays light.
        const bool dark = prefer_dark || (lower && std::string_view(lower).ends_with("dark"));
        return dark ? Theme::dark : Theme::light;
    }

    support::Result<Monitors> monitors() override {
        GtkWidget *window = window_state().window;
        if (!window)
            return support::fail("the window is not open");
        GdkDisplay *display = gtk_widget_get_display(window);
        GdkWindow *surface = gtk_widget_get_window(window);
        GdkMonitor *current =
            surface ? gdk_display_get_monitor_at_window(display, surface) : nullptr;
        GdkMonitor *primary = gdk_display_get_primary_monitor(display);
        Monitors monitors;
        // Null monitors are skipped, and current and primary take the size before the push, so
        // their indexes always point into all.
        for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
            GdkMonitor *monitor = gdk_display_get_monitor(display, i);
            if (!monitor)
                continue;
            // Each monitor is scaled by its own factor, unlike the window geometry, which uses the
            // window's.
            const int scale = gdk_monitor_get_scale_factor(monitor);
            GdkRectangle area, work;
            gdk_monitor_get_geometry(monitor, &area);
            gdk_monitor_get_workarea(monitor, &work);
            Monitor shown;
            // The model may be null, which leaves name empty.
            if (const char *model = gdk_monitor_get_model(monitor))
                shown.name = model;
            shown.position = physical(Position{area.x, area.y}, scale);
            shown.size = physical(Size{area.width, area.height}, scale);
            shown.work_position = physical(Position{work.x, work.y}, scale);
            shown.work_size = physical(Size{work.width, work.height}, scale);
            shown.scale_factor = scale;
            if (monitor == current)
                monitors.current = monitors.all.size();
            if (monitor == primary)
                monitors.primary = monitors.all.size();
            monitors.all.push_back(std::move(shown));
        }
        return monitors;
    }

    support::Result<Position> cursor_position() override {
        GtkWidget *window = window_state().window;
        if (!window)
            return support::fail("the window is not open");
        GdkSeat *seat = gdk_display_get_default_seat(gtk_widget_get_display(window));
        GdkDevice *pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (!pointer)
            return support::fail("no pointer on this display");
        int x = 0, y = 0;
        // The pointer's root position in logical units, scaled by the window's factor rather than
        // by the monitor under the pointer.
        gdk_device_get_position(pointer, nullptr, &x, &y);
        return physical(Position{x, y}, gtk_widget_get_scale_factor(window));
    }

    support::Result<WebviewGeometry> webview_geometry() override {
        const WindowState &state = window_state();
        if (!state.window || !state.view)
            return support::fail("the window is not open");
        GtkWidget *view = GTK_WIDGET(state.view);
        const int scale = gtk_widget_get_scale_factor(view);
        int x = 0, y = 0;
        // Maps the view's top-left corner into the window widget's coordinates.
        gtk_widget_translate_coordinates(view, state.window, 0, 0, &x, &y);
        return WebviewGeometry{
            physical(Position{x, y}, scale),
            physical(
                Size{gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view)},
                scale),
        };
    }

    support::Result<> toggle_devtools() override {
        const WindowState &state = window_state();
        // The build check comes first, so a build without developer tools gets that error even
        // before the window opens.
        if (!state.options.devtools)
            return support::fail("the developer tools are not enabled in this build");
        if (!state.view)
            return support::fail("the window is not open");
        WebKitWebInspector *inspector = webkit_web_view_get_inspector(state.view);
        // The inspector has a web view only while it is shown, which makes this a toggle.
        if (webkit_web_inspector_get_web_view(inspector))
            webkit_web_inspector_close(inspector);
        else
            webkit_web_inspector_show(inspector);
        return {};
    }

    support::Result<> open_url(const std::string &url,
                               const std::optional<std::string> &program) override {
        g_autoptr(GError) error = nullptr;
        if (!program) {
            // With no program, GIO picks the handler registered for the address's scheme.
            if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error))
                return support::fail("Failed to open {}: {}", url,
                                     error ? error->message : "unknown error");
            return {};
        }
        // The address is the program's one argument; no shell sees either.
        std::string name = *program;
        std::string address = url;
        char *argv[] = {name.data(), address.data(), nullptr};
        if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                           &error))
            return support::fail("Failed to open {} with {}: {}", url, *program,
                                 error ? error->message : "unknown error");
        return {};
    }

    // emit sends every event regardless, so there is nothing to record here.
    support::Result<> listen(const std::string &) override { return {}; }
    support::Result<> unlisten(const std::string &) override { return {}; }
};

} // namespace

support::EventSink &event_sink() {
    // Never destroyed, so posted work and calls during exit still find it.
    static PageEvents *sink = new PageEvents;
    return *sink;
}

FrameworkOperations &framework_operations() {
    static WindowOperations *operations = new WindowOperations;
    return *operations;
}

} // namespace platform::gtk
