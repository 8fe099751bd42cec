#include "platform/gtk/operations.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/window.hpp"
#include "support/json_write.hpp"

namespace platform::gtk {

namespace {

class PageEvents final : public support::EventSink {
public:
    support::Result<> emit(std::string_view event, std::string payload_json) override {
        if (!nlohmann::json::accept(payload_json))
            return support::fail("the payload of the event \"{}\" is not JSON", event);
        std::string script = "window.__LAUNCHER_INTERNALS__&&window.__LAUNCHER_INTERNALS__.emit(";
        script += support::json::quoted(event);
        script += ',';
        script += payload_json;
        script += ')';
        main_thread().post([script = std::move(script)] {
            if (WebKitWebView *view = window_state().view)
                webkit_web_view_evaluate_javascript(view, script.c_str(),
                                                    static_cast<gssize>(script.size()), nullptr,
                                                    nullptr, nullptr, nullptr, nullptr);
        });
        return {};
    }
};

class WindowOperations final : public FrameworkOperations {
public:
    support::Result<> center_window() override {
        GtkWidget *window = window_state().window;
        if (!window)
            return support::fail("the window is not open");
        GdkDisplay *display = gtk_widget_get_display(window);
        GdkWindow *surface = gtk_widget_get_window(window);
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
        gtk_window_move(GTK_WINDOW(window), area.x + (area.width - width) / 2,
                        area.y + (area.height - height) / 2);
        return {};
    }

    support::Result<> minimize_window() override {
        if (GtkWidget *window = window_state().window)
            gtk_window_iconify(GTK_WINDOW(window));
        return {};
    }

    support::Result<> close_window() override { exit_process(0); }

    support::Result<> start_dragging() override {
        const WindowState &state = window_state();
        if (!state.window)
            return support::fail("the window is not open");
        if (!state.press.known)
            return support::fail("no mouse press to drag the window from");
        gtk_window_begin_move_drag(GTK_WINDOW(state.window), static_cast<gint>(state.press.button),
                                   state.press.x_root, state.press.y_root, state.press.time);
        return {};
    }

    // The window is not maximizable: the drag region's double press changes nothing.
    support::Result<> toggle_maximize() override { return {}; }

    support::Result<> open_url(const std::string &url) override {
        g_autoptr(GError) error = nullptr;
        if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error))
            return support::fail("Failed to open {}: {}", url,
                                 error ? error->message : "unknown error");
        return {};
    }

    support::Result<> listen(const std::string &) override { return {}; }
    support::Result<> unlisten(const std::string &) override { return {}; }
};

} // namespace

support::EventSink &event_sink() {
    static PageEvents *sink = new PageEvents;
    return *sink;
}

FrameworkOperations &framework_operations() {
    static WindowOperations *operations = new WindowOperations;
    return *operations;
}

} // namespace platform::gtk
