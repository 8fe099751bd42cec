#include "platform/gtk/main_thread.hpp"

#include "platform/file.hpp"

#include <cstdio>

#include <glib.h>
#include <unistd.h>

namespace platform::gtk {

namespace {

// Idle sources of one priority run in the order they were added, so posts stay in order. Below
// input and redraw, so a stream of progress events never freezes the window.
class GlibMainThread final : public MainThread {
public:
    void post(std::function<void()> work) override {
        auto *held = new std::function<void()>(std::move(work));
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()> *>(data))();
                return G_SOURCE_REMOVE;
            },
            held, [](gpointer data) { delete static_cast<std::function<void()> *>(data); });
    }
};

} // namespace

MainThread &main_thread() {
    static GlibMainThread *thread =
        new GlibMainThread; // never destroyed: posts may come until exit
    return *thread;
}

void exit_process(int status) {
    // Nothing is torn down, so the download in hand would leave its staged file behind.
    remove_staged_files();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

} // namespace platform::gtk
