#include "platform/gtk/GtkPlayerWindow.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/ScreenSurface.h"
#include "platform/gtk/GtkInit.h"
#include "platform/gtk/GtkScreenSurface.h"
#include "platform/gtk/GtkVideoWindow.h"
#include "platform/memory/MemoryWindow.h"

namespace {

// The player window's main loop is GTK's, which is one per process; the quit flag reaches it from a
// signal handler.
std::atomic<bool> g_quitRequested{false};
std::mutex g_loopMutex;
GMainLoop* g_loop = nullptr;  // guarded by g_loopMutex

struct Callbacks {
    std::function<void()> onCloseRequested;
    std::function<bool(unsigned)> onKey;
};

gboolean QuitLoop(gpointer) {
    // A request left over from an earlier window finds the flag cleared and does nothing.
    std::lock_guard guard(g_loopMutex);
    if (g_loop && g_quitRequested) g_main_loop_quit(g_loop);
    return G_SOURCE_REMOVE;
}

void RequestClose(Callbacks& callbacks) {
    if (callbacks.onCloseRequested)
        callbacks.onCloseRequested();
    else
        QuitGtkVideoWindow();
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    RequestClose(*static_cast<Callbacks*>(data));
    return TRUE;  // the window stays until the playback has ended
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto& callbacks = *static_cast<Callbacks*>(data);
    if (callbacks.onKey && callbacks.onKey(event->keyval)) return TRUE;
    if (event->keyval == GDK_KEY_Escape || event->keyval == GDK_KEY_q) {
        RequestClose(callbacks);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

int RunGtkVideoWindow(
    int width, int height,
    std::function<void(Window* fullScreenWindow, Window* videoWindow)> startPlayback,
    std::function<void()> onCloseRequested, std::function<bool(unsigned keyValue)> onKey) {
    if (!InitGtk()) {
        std::fprintf(stderr, "cannot open a display for the video window\n");
        return -1;
    }
    g_quitRequested = false;
    Callbacks callbacks{std::move(onCloseRequested), std::move(onKey)};
    GtkVideoWindow window(width, height, "QeloZy");
    GtkScreenSurface surface(width, height);
    MemoryWindow videoArea({0, 0, surface.Width(), surface.Height()});
    window.SetContent(surface.Widget());
    g_signal_connect(window.Widget(), "delete-event", G_CALLBACK(OnDelete), &callbacks);
    g_signal_connect(window.Widget(), "key-press-event", G_CALLBACK(OnKey), &callbacks);
    gtk_widget_show_all(GTK_WIDGET(window.Widget()));

    ScreenSurface* previous = GetScreenSurface();
    SetScreenSurface(&surface);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    {
        std::lock_guard guard(g_loopMutex);
        g_loop = loop;
    }
    if (startPlayback) startPlayback(&window, &videoArea);
    // A quit asked for before this point queued its QuitLoop, which runs inside the loop.
    if (!g_quitRequested) g_main_loop_run(loop);
    {
        std::lock_guard guard(g_loopMutex);
        g_loop = nullptr;
    }
    g_main_loop_unref(loop);
    SetScreenSurface(previous);
    g_signal_handlers_disconnect_by_data(window.Widget(), &callbacks);
    return 0;
}

void QuitGtkVideoWindow() {
    g_quitRequested = true;
    // Always through the main loop: never run GTK or the loop's quit on the calling thread.
    g_idle_add(QuitLoop, nullptr);
}
