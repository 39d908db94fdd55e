// The program's top-level GTK window as the video renderer sees it: the window made full screen.
//
// The window's client area is "the screen": the rectangle it reports is (0, 0, width, height) in
// screen coordinates whatever the desktop does with the window, and Move is only recorded (the
// desktop places a top-level window; the full-screen switch is what covers the bars). SetFullScreen
// with SHFS_HIDETASKBAR makes the window full screen, with SHFS_SHOWTASKBAR restores it; the other
// flags have no counterpart. The window's WM_CLASS class is "QeloZy".
//
// Threads: construct, destroy, SetContent, SetFullScreenHook and Widget() on the UI thread (the
// thread running the GTK main loop). GetRect, Move and SetFullScreen may be called from any thread:
// the switch is carried out on the UI thread (at once when called there, else queued on the main
// loop). The hook runs on the UI thread after each switch (the shell hides or shows its soft keys
// there).
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/Window.h"

class GtkVideoWindow : public Window {
  public:
    GtkVideoWindow(int width, int height, const char* title);
    ~GtkVideoWindow() override;
    GtkVideoWindow(const GtkVideoWindow&) = delete;
    GtkVideoWindow& operator=(const GtkVideoWindow&) = delete;

    GtkWindow* Widget() const { return window_; }
    // Puts `content` into the window (replacing what was there).
    void SetContent(GtkWidget* content);
    void SetFullScreenHook(std::function<void(bool fullScreen)> hook);

    WindowRect GetRect() const override;
    void Move(int x, int y, int width, int height, bool repaint) override;
    void SetFullScreen(unsigned flags) override;

    // The last switch asked for, and what the window system reports (any thread).
    bool FullScreenRequested() const { return state_->requested; }
    bool FullScreenShown() const { return state_->shown; }
    uint32_t MoveCount() const { return moves_; }

    // State shared with switches queued on the main loop, which may run after the window is gone.
    struct State {
        GtkWindow* window = nullptr;  // cleared on destruction (UI thread)
        std::function<void(bool)> hook;
        std::atomic<bool> requested{false};
        std::atomic<bool> shown{false};
    };

  private:
    static gboolean OnWindowState(GtkWidget* widget, GdkEventWindowState* event, gpointer state);

    const WindowRect rect_;
    GtkWindow* window_ = nullptr;
    std::shared_ptr<State> state_;
    std::atomic<uint32_t> moves_{0};
};
