#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "support/result.hpp"

namespace platform {

// Positions and sizes in physical pixels: the system's logical units times the scale factor.
struct Position {
    int x = 0;
    int y = 0;
};

struct Size {
    int width = 0;
    int height = 0;
};

struct Monitor {
    std::optional<std::string> name;
    Position position;
    Size size;
    Position work_position; // the part that panels and docks leave free
    Size work_size;
    double scale_factor = 1;
};

struct Monitors {
    std::vector<Monitor> all;
    std::optional<std::size_t> current; // the one that holds the window, by index
    std::optional<std::size_t> primary;
};

// The client area is the inner part; the outer part adds what the system draws around it.
struct WindowGeometry {
    double scale_factor = 1;
    Position inner_position;
    Position outer_position;
    Size inner_size;
    Size outer_size;
};

struct WindowFlags {
    bool fullscreen = false;
    bool minimized = false;
    bool maximized = false;
    bool focused = false;
    bool decorated = false;
    bool resizable = false;
    bool maximizable = false;
    bool minimizable = false;
    bool closable = false;
    bool visible = false;
    bool enabled = false;
    bool always_on_top = false;
};

enum class Theme { light, dark };

// The web view inside its window: position relative to the client area.
struct WebviewGeometry {
    Position position;
    Size size;
};

// The framework's own operations that the page may call (after the permission check), on the one
// window and its web view. Main thread only. A backend without a window answers them with an error
// of its own.
class FrameworkOperations {
public:
    virtual ~FrameworkOperations() = default;
    virtual support::Result<> center_window() = 0;
    virtual support::Result<> minimize_window() = 0;
    virtual support::Result<> close_window() = 0;
    virtual support::Result<> start_dragging() = 0;
    virtual support::Result<> toggle_maximize() = 0;

    // The labels of the windows; each window's one web view has its window's label.
    virtual support::Result<std::vector<std::string>> window_labels() = 0;
    virtual support::Result<WindowGeometry> window_geometry() = 0;
    virtual support::Result<WindowFlags> window_flags() = 0;
    virtual support::Result<std::string> window_title() = 0;
    virtual support::Result<Theme> window_theme() = 0;
    virtual support::Result<Monitors> monitors() = 0;
    virtual support::Result<Position> cursor_position() = 0;
    virtual support::Result<WebviewGeometry> webview_geometry() = 0;
    // Shows or hides the web view's developer tools, where the build enables them.
    virtual support::Result<> toggle_devtools() = 0;

    // Opens an address in the system's handler, or with the named program (started with the
    // address as its one argument, no shell); the caller has checked the opener's scope.
    virtual support::Result<> open_url(const std::string &url,
                                       const std::optional<std::string> &program) = 0;
    virtual support::Result<> listen(const std::string &event) = 0;
    virtual support::Result<> unlisten(const std::string &event) = 0;
};

} // namespace platform
