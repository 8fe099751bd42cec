#pragma once

// The desktop framework on GTK 3 + WebKitGTK: one application with one window and its web view.
// This header stays free of GTK types so the shell can include it.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "support/result.hpp"

namespace platform::gtk {

struct WindowOptions {
    std::string label = "main";
    std::string title;
    int width = 800;
    int height = 600;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorated = true;
    bool visible = true;
    bool focus = true;
    bool skip_taskbar = false;
    bool zoom_hotkeys = false;
    bool devtools = false;
    bool incognito = false;
    std::string start_url; // an address on the local origin
};

struct IconImage {
    std::span<const unsigned char>
        rgba; // rows top to bottom, 4 bytes a pixel; must outlive the loop
    int width = 0;
    int height = 0;
};

struct ApplicationOptions {
    std::string identifier; // names the per-user data and cache folders of the web view
    std::string scheme;     // the custom scheme of the local origin, "launcher"
    WindowOptions window;
    IconImage default_icon;
    std::vector<std::string> page_scripts; // added at document start, ahead of the page's own
    bool echo_page_console = false;        // the page's console on standard error (test builds)
};

struct SchemeResponse {
    std::string body;
    std::string mime_type;
};
// Main thread. The request path of the local origin in; nothing for a miss.
using SchemeHandler = std::function<std::optional<SchemeResponse>(std::string_view path)>;

// One message from a page through the bridge, as text, and its one reply (main thread, once).
struct PageMessage {
    std::string text;
    std::string window_label;
    std::string page_url;
    std::function<void(std::string reply_text)> reply;
};
// Main thread. True when the handler took the message (and will reply).
using MessageHandler = std::function<bool(PageMessage &message)>;
// Main thread. A link that would lead the window away from the local origin.
using ExternalLinkHandler =
    std::function<void(const std::string &url, const std::string &page_url)>;

struct Plugin {
    std::string name;
    std::vector<std::string> page_scripts;
};

class Builder {
public:
    Builder &plugin(Plugin plugin);

    // One value per type; a second one of the same type is a fatal error.
    template <class T> Builder &manage(T value) {
        manage_erased(std::type_index(typeid(T)), std::make_shared<T>(std::move(value)));
        return *this;
    }
    template <class T> T *state() const {
        auto found = state_.find(std::type_index(typeid(T)));
        return found == state_.end() ? nullptr : static_cast<T *>(found->second.get());
    }

    // Replaces the default handler, which takes no message.
    Builder &invoke_handler(MessageHandler handler);
    Builder &external_link_handler(ExternalLinkHandler handler);

    // Opens the window and runs the loop; closing the window ends the process with status 0.
    // An error only when the application cannot be built or started.
    support::Result<> build_and_run(ApplicationOptions options, SchemeHandler assets);

private:
    void manage_erased(std::type_index type, std::shared_ptr<void> value);

    std::vector<Plugin> plugins_;
    std::map<std::type_index, std::shared_ptr<void>> state_;
    MessageHandler handler_ = [](PageMessage &) { return false; };
    ExternalLinkHandler external_link_;
};

} // namespace platform::gtk
