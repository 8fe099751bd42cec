#pragma once

// Inside the GTK backend only: the one window and what its signal handlers need.

#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/gtk/app.hpp"

namespace platform::gtk {

struct ButtonPress {
    bool known = false;
    guint button = 0;
    gint x_root = 0;
    gint y_root = 0;
    guint32 time = 0;
};

// The one window of the application. Main thread only.
struct WindowState {
    GtkWidget *window = nullptr;
    WebKitWebView *view = nullptr;
    WindowOptions options;
    std::string scheme;
    SchemeHandler assets;
    MessageHandler handler;
    ExternalLinkHandler external_link;
    ButtonPress press;
    bool page_let_in = false; // the page's first load has been allowed
};

// Main thread only.
WindowState &window_state();

// Main thread, after GTK is initialised and the state is filled in: the window and its web view
// with the page scripts (added at document start, in order), loading the start page.
void open_window(const ApplicationOptions &options, const std::vector<std::string> &page_scripts);

} // namespace platform::gtk
