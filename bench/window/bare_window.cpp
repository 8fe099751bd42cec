// The yardstick of the launcher's window at rest: a bare 1100 x 680 frameless WebKitGTK window on
// a local origin of a custom scheme, showing one film full size and nothing else. Its page posts
// one script message when its script runs; the program prints the wall-clock time of the first
// one ("first-message MICROSECONDS") so that a bench can set it beside the launcher's first call.
//
//   launcher-window-bare FILM.mp4 DATA_DIR
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

std::string film;
bool first_seen = false;

// The film goes to the media pipeline as a blob of the same bytes, as local films in the
// launcher's window do: the pipeline cannot read a custom scheme's addresses.
constexpr const char *page = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="UTF-8">
<style>
html, body { margin: 0; height: 100%; overflow: hidden; background: #1a1814; }
video { position: fixed; inset: 0; width: 100%; height: 100%; object-fit: cover; }
</style>
</head>
<body>
<video autoplay muted loop playsinline></video>
<script>
window.webkit.messageHandlers.bench.postMessage('loaded');
fetch('/film.mp4').then((r) => r.blob()).then((b) => {
  document.querySelector('video').src = URL.createObjectURL(b);
});
</script>
</body>
</html>
)";

void answer(WebKitURISchemeRequest *request, const std::string &body, const char *type) {
    auto *copy = new std::string(body);
    GBytes *bytes = g_bytes_new_with_free_func(
        copy->data(), copy->size(), [](gpointer data) { delete static_cast<std::string *>(data); },
        copy);
    GInputStream *stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse *response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(copy->size()));
    webkit_uri_scheme_response_set_content_type(response, type);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void on_request(WebKitURISchemeRequest *request, gpointer) {
    const std::string path = webkit_uri_scheme_request_get_path(request);
    if (path == "/film.mp4") {
        answer(request, film, "video/mp4");
        return;
    }
    answer(request, page, "text/html");
}

void on_message(WebKitUserContentManager *, WebKitJavascriptResult *, gpointer) {
    if (first_seen)
        return;
    first_seen = true;
    std::printf("first-message %lld\n", static_cast<long long>(g_get_real_time()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILM.mp4 DATA_DIR\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    film.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (film.empty()) {
        std::fprintf(stderr, "cannot read the film %s\n", argv[1]);
        return 2;
    }
    gtk_init(&argc, &argv);
    const std::string data = std::string(argv[2]) + "/data";
    const std::string cache = std::string(argv[2]) + "/cache";
    WebKitWebsiteDataManager *manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext *context = webkit_web_context_new_with_website_data_manager(manager);
    webkit_web_context_register_uri_scheme(context, "launcher", on_request, nullptr, nullptr);
    WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "launcher");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "launcher");

    WebKitUserContentManager *content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(content, "bench");
    g_signal_connect(content, "script-message-received::bench", G_CALLBACK(on_message), nullptr);

    GtkWidget *view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content, nullptr));
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), 1100, 680);
    gtk_widget_set_size_request(view, 1100, 680);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "launcher://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
