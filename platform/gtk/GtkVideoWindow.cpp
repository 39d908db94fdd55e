/*
 * Owns the top-level GtkWindow and a State shared with full-screen switches queued on the main
 * loop. SetFullScreen turns its flags into a switch, records it as requested, and applies it at
 * once on the thread that owns the default main context, or queues a request holding the State.
 * The window-state handler records what the window system actually shows. The destructor clears
 * the State's window and hook, so switches still queued afterwards do nothing.
 */
#include "platform/gtk/GtkVideoWindow.h"

#include <algorithm>
#include <new>

namespace {

struct Switch {
    std::shared_ptr<GtkVideoWindow::State> state;
    bool fullScreen;
};

// Does nothing once the window is gone. The hook runs after the request whether or not the window
// system honours it.
void ApplySwitch(GtkVideoWindow::State& state, bool fullScreen) {
    if (!state.window) return;
    if (fullScreen)
        gtk_window_fullscreen(state.window);
    else
        gtk_window_unfullscreen(state.window);
    if (state.hook) state.hook(fullScreen);
}

gboolean RunSwitch(gpointer data) {
    auto* request = static_cast<Switch*>(data);
    ApplySwitch(*request->state, request->fullScreen);
    return G_SOURCE_REMOVE;
}

void FreeSwitch(gpointer data) { delete static_cast<Switch*>(data); }

bool OnUiThread() {
    // The UI thread is the one that owns (runs) the default main context.
    return g_main_context_is_owner(g_main_context_default());
}

}  // namespace

// The program class is set before the window can be realised. rect_ is (0, 0, width, height) for
// the window's whole life.
GtkVideoWindow::GtkVideoWindow(int width, int height, const char* title)
    : rect_{0, 0, std::max(width, 1), std::max(height, 1)}, state_(std::make_shared<State>()) {
    // The class part of WM_CLASS, read when the window is realised; the single-instance check looks
    // for it.
    gdk_set_program_class("QeloZy");
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    g_object_ref_sink(window_);
    gtk_window_set_title(window_, title ? title : "QeloZy");
    gtk_window_set_default_size(window_, rect_.right, rect_.bottom);
    state_->window = window_;
    g_signal_connect(window_, "window-state-event", G_CALLBACK(OnWindowState), state_.get());
}

// Disconnecting first keeps the handler off the State; clearing window and hook turns late
// switches into no-ops before the window is destroyed and the sunk reference dropped.
GtkVideoWindow::~GtkVideoWindow() {
    g_signal_handlers_disconnect_by_data(window_, state_.get());
    state_->window = nullptr;
    state_->hook = nullptr;
    gtk_widget_destroy(GTK_WIDGET(window_));
    g_object_unref(window_);
}

void GtkVideoWindow::SetContent(GtkWidget* content) {
    if (GtkWidget* old = gtk_bin_get_child(GTK_BIN(window_)))
        gtk_container_remove(GTK_CONTAINER(window_), old);
    if (content) gtk_container_add(GTK_CONTAINER(window_), content);
}

void GtkVideoWindow::SetFullScreenHook(std::function<void(bool)> hook) {
    state_->hook = std::move(hook);
}

WindowRect GtkVideoWindow::GetRect() const { return rect_; }

void GtkVideoWindow::Move(int, int, int, int, bool) { ++moves_; }

// Flags with neither taskbar bit are ignored.
void GtkVideoWindow::SetFullScreen(unsigned flags) {
    bool fullScreen;
    if (flags & SHFS_HIDETASKBAR)
        fullScreen = true;
    else if (flags & SHFS_SHOWTASKBAR)
        fullScreen = false;
    else
        return;
    state_->requested = fullScreen;
    if (OnUiThread()) {
        ApplySwitch(*state_, fullScreen);
        return;
    }
    auto* request = new (std::nothrow) Switch{state_, fullScreen};
    if (request) g_idle_add_full(G_PRIORITY_DEFAULT, RunSwitch, request, FreeSwitch);
}

// Returning FALSE lets other handlers see the event.
gboolean GtkVideoWindow::OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer state) {
    static_cast<State*>(state)->shown =
        (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return FALSE;
}
