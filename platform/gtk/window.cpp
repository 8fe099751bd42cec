/*
 * Builds the one window and its WebKit view and handles their signals, with the shared WindowState
 * linking them to the builder and the operations. Requests on the custom scheme go to the asset
 * handler, and messages to the "launcher" script handler go to the message handler with a reply
 * that is sent at most once. Navigation is limited to a single load of the local origin, and
 * clicked web links are passed to the external-link handler. Zoom keys, Ctrl+scroll and any zoom
 * change are held back unless zoom_hotkeys is set, and closing the window ends the process.
 */
#include "platform/gtk/window.hpp"

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "platform/gtk/main_thread.hpp"
#include "support/json_write.hpp"

namespace platform::gtk {

WindowState &window_state() {
    // Every signal handler and operation reads it; its handlers stay empty and its window and view
    // null until build_and_run and open_window fill them.
    static WindowState *state = new WindowState; // lives until the process ends
    return *state;
}

namespace {

// Must match the "::launcher" detail of the signal connected in open_window; pages post to this
// handler name.
constexpr const char *bridge_handler_name = "launcher";

// The one guard of the handlers that WebKit's signals run: nothing may unwind into its C code.
// The failure's text, or nothing when the work ran through.
std::optional<std::string> run_unwinding_nothing(const std::function<void()> &work) {
    // Only std::exception is caught; its what() text becomes the failure.
    try {
        work();
        return std::nullopt;
    } catch (const std::exception &error) {
        return std::string(error.what());
    }
}

std::string current_page_url() {
    const WindowState &state = window_state();
    const char *uri = state.view ? webkit_web_view_get_uri(state.view) : nullptr;
    return uri ? uri : "";
}

bool is_local_address(const std::string &uri) {
    g_autoptr(GUri) parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!parsed)
        return false;
    const char *scheme = g_uri_get_scheme(parsed);
    const char *host = g_uri_get_host(parsed);
    return scheme && g_ascii_strcasecmp(scheme, window_state().scheme.c_str()) == 0 && host &&
           g_ascii_strcasecmp(host, "localhost") == 0;
}

bool is_opener_scheme(const std::string &uri) {
    g_autofree char *scheme = g_uri_parse_scheme(uri.c_str());
    if (!scheme)
        return false;
    bool allowed = false;
    for (const char *candidate : {"http", "https", "mailto", "tel"})
        allowed = allowed || g_ascii_strcasecmp(scheme, candidate) == 0;
    return allowed;
}

// --- the local origin ---

void on_scheme_request(WebKitURISchemeRequest *request, gpointer) {
    // A null path is served as "/".
    const char *path = webkit_uri_scheme_request_get_path(request);
    const WindowState &state = window_state();
    std::optional<SchemeResponse> found;
    // Decompressing an entry can run out of memory; the request fails instead.
    const auto failed = run_unwinding_nothing([&] {
        if (state.assets)
            found = state.assets(path ? path : "/");
    });
    // The exception becomes a failed request naming the path and the exception's text, instead of
    // unwinding into WebKit.
    if (failed) {
        g_autoptr(GError) error =
            g_error_new(G_IO_ERROR, G_IO_ERROR_FAILED, "%s could not be served: %s",
                        path ? path : "(no path)", failed->c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        return;
    }
    // An asset handler that returns nothing, or no asset handler at all, gives not-found.
    if (!found) {
        g_autoptr(GError) error =
            g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s is not part of the application",
                        path ? path : "(no path)");
        webkit_uri_scheme_request_finish_error(request, error);
        return;
    }
    // The body moves to the heap and the GBytes owns it, deleting the string once WebKit releases
    // the stream; the g_autoptr locals release only this function's own references.
    auto *body = new std::string(std::move(found->body));
    const std::size_t total = body->size();
    g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
        body->data(), total, [](gpointer data) { delete static_cast<std::string *>(data); }, body);
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);

    // With real headers, so scripts that fetch an entry see its media type.
    g_autoptr(WebKitURISchemeResponse) response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(total));
    // Every entry that is found answers 200.
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, found->mime_type.c_str());
    SoupMessageHeaders *headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", found->mime_type.c_str());
    // Content-Length is the body's byte count, the same total the stream was created with.
    soup_message_headers_set_content_length(headers, static_cast<goffset>(total));
    webkit_uri_scheme_response_set_http_headers(response, headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
}

// --- the bridge ---

// A holder's deleter: gives its one reference back through the type's own unref function.
template <auto unref> struct Unref {
    // For example, Unref<g_object_unref> calls g_object_unref on the pointer when its holder is
    // destroyed.
    void operator()(auto *object) const { unref(object); }
};

// Keeps the reply alive until the answer comes back from wherever the call went.
struct HeldReply {
    // The reply and the JS context each hold one reference taken in on_script_message; answered
    // lets only the first reply through.
    std::unique_ptr<WebKitScriptMessageReply, Unref<webkit_script_message_reply_unref>> reply;
    std::unique_ptr<JSCContext, Unref<g_object_unref>> context;
    bool answered = false;
    HeldReply(WebKitScriptMessageReply *held_reply, JSCContext *held_context)
        : reply(held_reply), context(held_context) {}
};

gboolean on_script_message(WebKitUserContentManager *, JSCValue *value,
                           WebKitScriptMessageReply *reply, gpointer) {
    // A string is passed as it is, any other value as unindented JSON, and a null result as empty
    // text.
    g_autofree char *raw =
        jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
    std::string text = raw ? raw : "";

    // References are taken so the reply can be answered after this callback returns; the reply
    // closure copies the shared pointer, so they live as long as any copy of the message's reply
    // function.
    auto held =
        std::make_shared<HeldReply>(webkit_script_message_reply_ref(reply),
                                    JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))));
    PageMessage message{std::move(text), window_state().options.label, current_page_url(),
                        [held](std::string reply_text) {
                            // Later calls do nothing, so a handler that replies twice, or a
                            // failure after a reply, sends no second answer.
                            if (held->answered)
                                return;
                            held->answered = true;
                            g_autoptr(JSCValue) answer =
                                jsc_value_new_string(held->context.get(), reply_text.c_str());
                            webkit_script_message_reply_return_value(held->reply.get(), answer);
                        }};
    WindowState &state = window_state();
    const auto failed = run_unwinding_nothing([&] {
        // With no handler, or one that declines the message, the page gets a JSON error at once; a
        // handler that takes the message owes the reply.
        if (!state.handler || !state.handler(message))
            message.reply(R"({"err":"no handler takes this call"})");
    });
    // A reply already sent stays the only one.
    if (failed)
        message.reply("{\"err\":" + support::json::quoted(*failed) + "}");
    // TRUE tells WebKit that the reply is handled here, now or later.
    return TRUE;
}

// --- navigation ---

gboolean on_decide_policy(WebKitWebView *, WebKitPolicyDecision *decision,
                          WebKitPolicyDecisionType type, gpointer) {
    // Response decisions are left to WebKit by returning FALSE.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction *action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char *raw_uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string uri = raw_uri ? raw_uri : "";
    // Only a top-level navigation to the local origin can proceed; a request for a new window,
    // even to a local address, falls through to refusal.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_local_address(uri)) {
        // The page is loaded once: a second document would start its check and download again
        // on top of the first. (Moves to a fragment of the page never come here.)
        WindowState &state = window_state();
        // page_let_in starts false: the first local navigation passes, and every later one, such
        // as a reload or a link to another local page, is ignored.
        if (!state.page_let_in) {
            state.page_let_in = true;
            return FALSE;
        }
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    // Never another origin in this window and never a second window: a clicked web link goes to
    // the system's handler through the opener (which checks its own scope), anything else nowhere.
    webkit_policy_decision_ignore(decision);
    // Counts a link click, or a new-window request made during a user gesture, such as window.open
    // inside a click handler.
    const bool clicked = webkit_navigation_action_get_navigation_type(action) ==
                             WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                         (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION &&
                          webkit_navigation_action_is_user_gesture(action));
    const WindowState &state = window_state();
    if (clicked && is_opener_scheme(uri) && state.external_link) {
        // A link whose handler failed stays unopened, as a refused one would.
        (void)run_unwinding_nothing([&] { state.external_link(uri, current_page_url()); });
    }
    return TRUE;
}

GtkWidget *on_create(WebKitWebView *, WebKitNavigationAction *, gpointer) {
    // Returning null refuses any new view, matching the refusal of new-window requests in
    // on_decide_policy.
    return nullptr;
}

// --- input ---

gboolean on_button_press(GtkWidget *, GdkEventButton *event, gpointer) {
    // A double press arrives as another event type and is not recorded; returning FALSE still lets
    // the page see the press.
    if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
        window_state().press = {true, event->button, static_cast<gint>(event->x_root),
                                static_cast<gint>(event->y_root), event->time};
    }
    return FALSE;
}

bool is_zoom_key(guint keyval) {
    // The keys that on_key_press swallows when Ctrl is held.
    switch (keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_0:
    case GDK_KEY_KP_Add:
    case GDK_KEY_KP_Subtract:
    case GDK_KEY_KP_0:
    case GDK_KEY_KP_Insert:
        return true;
    default:
        return false;
    }
}

// TRUE stops the key before the page and WebKit see it; with zoom_hotkeys every key passes. The
// dedicated zoom keys are stopped even without a modifier; for example, Ctrl+minus is stopped
// while a plain minus passes.
gboolean on_key_press(GtkWidget *, GdkEventKey *event, gpointer) {
    if (window_state().options.zoom_hotkeys)
        return FALSE;
    if (event->keyval == GDK_KEY_ZoomIn || event->keyval == GDK_KEY_ZoomOut)
        return TRUE;
    return (event->state & GDK_CONTROL_MASK) != 0 && is_zoom_key(event->keyval);
}

gboolean on_scroll(GtkWidget *, GdkEventScroll *event, gpointer) {
    // Any scroll with Ctrl held is swallowed, so the page never receives Ctrl+wheel either.
    return !window_state().options.zoom_hotkeys && (event->state & GDK_CONTROL_MASK) != 0;
}

// Whatever path a zoom takes, the page stays at its designed size.
void on_zoom_changed(WebKitWebView *view, GParamSpec *, gpointer) {
    // Setting 1.0 notifies again, and that second call sees 1.0 and stops.
    if (!window_state().options.zoom_hotkeys && webkit_web_view_get_zoom_level(view) != 1.0)
        webkit_web_view_set_zoom_level(view, 1.0);
}

gboolean on_delete(GtkWidget *, GdkEvent *, gpointer) {
    // exit_process never returns, so the window is never destroyed through the normal path.
    exit_process(0);
}

void on_destroy(GtkWidget *, gpointer) {
    exit_process(0);
}

std::string user_folder(const char *base, const std::string &identifier) {
    // The base folder with the identifier as one more path component.
    return std::string(base) + "/" + identifier;
}

} // namespace

// Expects GTK to be initialized and the window state's scheme and handlers to be set, as
// build_and_run does before calling it.
void open_window(const ApplicationOptions &options, const std::vector<std::string> &page_scripts) {
    WindowState &state = window_state();
    const std::string data_dir = user_folder(g_get_user_data_dir(), options.identifier);
    const std::string cache_dir = user_folder(g_get_user_cache_dir(), options.identifier);
    // Incognito keeps nothing on disk; otherwise data and cache go to per-identifier folders under
    // the user's data and cache bases.
    g_autoptr(WebKitWebsiteDataManager) data =
        options.window.incognito
            ? webkit_website_data_manager_new_ephemeral()
            : webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                              "base-cache-directory", cache_dir.c_str(), nullptr);
    g_autoptr(WebKitWebContext) context = webkit_web_context_new_with_website_data_manager(data);
    // The scheme is registered on the context before the view exists, so the start load can be
    // served.
    webkit_web_context_register_uri_scheme(context, options.scheme.c_str(), on_scheme_request,
                                           nullptr, nullptr);
    WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
    // The local origin then counts as a secure context and can be fetched with CORS.
    webkit_security_manager_register_uri_scheme_as_secure(security, options.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, options.scheme.c_str());

    g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
    // Registered with reply, so on_script_message receives a reply object to answer.
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content, bridge_handler_name, nullptr);
    g_signal_connect(content, "script-message-with-reply-received::launcher",
                     G_CALLBACK(on_script_message), nullptr);
    // Each script goes into the top frame only, at document start, in the vector's order.
    for (const std::string &source : page_scripts) {
        g_autoptr(WebKitUserScript) script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
    }

    GtkWidget *view_widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                     "user-content-manager", content, nullptr));
    WebKitWebView *view = WEBKIT_WEB_VIEW(view_widget);
    WebKitSettings *settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, options.window.devtools);
    // Scripts cannot open windows without a user gesture; on_decide_policy and on_create refuse
    // the rest.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // The page is still pictures and text over one film: painted in software into one surface, it
    // costs less at rest than a compositor drawing its layers over every frame with software GL,
    // and the web process keeps no GL state or layer textures.
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    if (options.echo_page_console)
        webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), nullptr);
    g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), nullptr);
    g_signal_connect(view, "scroll-event", G_CALLBACK(on_scroll), nullptr);
    g_signal_connect(view, "notify::zoom-level", G_CALLBACK(on_zoom_changed), nullptr);

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow *gtk_window = GTK_WINDOW(window);
    gtk_window_set_title(gtk_window, options.window.title.c_str());
    gtk_window_set_decorated(gtk_window, options.window.decorated);
    gtk_window_set_resizable(gtk_window, options.window.resizable);
    gtk_window_set_deletable(gtk_window, options.window.closable);
    gtk_window_set_default_size(gtk_window, options.window.width, options.window.height);
    // A window that cannot be resized takes its child's request as its size.
    gtk_widget_set_size_request(view_widget, options.window.width, options.window.height);
    gtk_window_set_type_hint(gtk_window, GDK_WINDOW_TYPE_HINT_NORMAL);
    gtk_window_set_skip_taskbar_hint(gtk_window, options.window.skip_taskbar);
    gtk_window_set_focus_on_map(gtk_window, options.window.focus);
    gtk_container_add(GTK_CONTAINER(window), view_widget);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), nullptr);

    // Stored before the load starts, so handlers that read the window or view already see them.
    state.window = window;
    state.view = view;
    // start_url must be a local address: on_decide_policy lets only that first local navigation
    // through and sets page_let_in.
    webkit_web_view_load_uri(view, options.window.start_url.c_str());
    // A hidden window still loads its page; when shown, the view takes focus so keys reach the
    // page through on_key_press.
    if (options.window.visible) {
        gtk_widget_show_all(window);
        gtk_widget_grab_focus(view_widget);
    }
}

} // namespace platform::gtk
