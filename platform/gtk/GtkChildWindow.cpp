#include "platform/gtk/GtkChildWindow.h"

GtkChildWindow::GtkChildWindow(GtkWidget* widget, GtkWidget* screen)
    : widget_(GTK_WIDGET(g_object_ref(widget))), screen_(GTK_WIDGET(g_object_ref(screen))) {
    g_signal_connect(widget_, "size-allocate", G_CALLBACK(OnSizeAllocate), this);
    g_signal_connect(screen_, "size-allocate", G_CALLBACK(OnSizeAllocate), this);
    g_signal_connect(widget_, "map", G_CALLBACK(OnMap), this);
    g_signal_connect(screen_, "map", G_CALLBACK(OnMap), this);
    Refresh();
}

GtkChildWindow::~GtkChildWindow() {
    if (idleRefresh_) g_source_remove(idleRefresh_);
    g_signal_handlers_disconnect_by_data(widget_, this);
    g_signal_handlers_disconnect_by_data(screen_, this);
    g_object_unref(widget_);
    g_object_unref(screen_);
}

void GtkChildWindow::OnSizeAllocate(GtkWidget*, GdkRectangle*, gpointer self) {
    static_cast<GtkChildWindow*>(self)->Refresh();
}

void GtkChildWindow::OnMap(GtkWidget*, gpointer self) {
    static_cast<GtkChildWindow*>(self)->Refresh();
}

gboolean GtkChildWindow::OnIdleRefresh(gpointer self) {
    auto* window = static_cast<GtkChildWindow*>(self);
    window->idleRefresh_ = 0;
    window->Refresh();
    return G_SOURCE_REMOVE;
}

void GtkChildWindow::Refresh() {
    const int width = gtk_widget_get_allocated_width(widget_);
    const int height = gtk_widget_get_allocated_height(widget_);
    int x = 0, y = 0;
    // Positions are known once both widgets are realised, which may come after their allocation:
    // until then the widget counts as placed at the origin, and the main loop asks again a few
    // times (mapping asks again too).
    if (gtk_widget_translate_coordinates(widget_, screen_, 0, 0, &x, &y)) {
        retries_ = 0;
    } else {
        x = y = 0;
        if (!idleRefresh_ && retries_ < kMaxRetries) {
            ++retries_;
            idleRefresh_ = g_idle_add(OnIdleRefresh, this);
        }
    }
    std::lock_guard guard(mutex_);
    rect_ = {x, y, x + width, y + height};
}

WindowRect GtkChildWindow::GetRect() const {
    std::lock_guard guard(mutex_);
    return rect_;
}
