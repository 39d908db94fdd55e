// A widget inside the program's window as the video renderer sees it: its rectangle in the
// coordinates of the widget that shows the screen surface (whose top-left is the screen's origin),
// for example the page view under a screen overlay. The screen is shown unscaled while the window
// has the screen's size.
//
// Move and SetFullScreen do nothing: the container lays its children out, and full screen is the
// top-level window's business (GtkVideoWindow).
//
// Threads: construct and destroy on the UI thread; the rectangle is read again there whenever
// either widget is allocated. GetRect may be called from any thread and answers the last rectangle
// read.
#pragma once

#include <gtk/gtk.h>

#include <mutex>

#include "platform/Window.h"

class GtkChildWindow : public Window {
  public:
    GtkChildWindow(GtkWidget* widget, GtkWidget* screen);
    ~GtkChildWindow() override;
    GtkChildWindow(const GtkChildWindow&) = delete;
    GtkChildWindow& operator=(const GtkChildWindow&) = delete;

    WindowRect GetRect() const override;
    void Move(int, int, int, int, bool) override {}
    void SetFullScreen(unsigned) override {}

    // Reads the rectangle now (UI thread).
    void Refresh();

  private:
    static void OnSizeAllocate(GtkWidget*, GdkRectangle*, gpointer self);
    static void OnMap(GtkWidget*, gpointer self);
    static gboolean OnIdleRefresh(gpointer self);

    GtkWidget* widget_;
    GtkWidget* screen_;
    mutable std::mutex mutex_;
    WindowRect rect_;
    static constexpr int kMaxRetries = 10;
    guint idleRefresh_ = 0;
    int retries_ = 0;
};
