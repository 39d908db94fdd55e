// The screen of the windowed program: an RGB565 framebuffer presented in a GtkDrawingArea.
//
// The framebuffer keeps the size it was made with ("the screen", normally the main window's client
// area); the drawing area shows it centred and scaled to fit, so a window that grows (full screen)
// shows a larger picture while the renderer's layout stays as it was.
//
// Threads: construct, destroy and use Widget() on the UI thread (the thread running the GTK main
// loop). Lock/Unlock come from the playback thread (or the UI thread for a probe); the framebuffer
// is guarded by a mutex, and Unlock(true) queues the redraw on the main loop (g_idle_add), so GTK
// is only touched on the UI thread. Nothing may lock the surface once its destruction begins.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/ScreenSurface.h"

class GtkScreenSurface : public ScreenSurface {
  public:
    GtkScreenSurface(int width, int height);
    ~GtkScreenSurface() override;
    GtkScreenSurface(const GtkScreenSurface&) = delete;
    GtkScreenSurface& operator=(const GtkScreenSurface&) = delete;

    // The drawing area; the caller packs it (the surface keeps its own reference).
    GtkWidget* Widget() const { return area_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    bool Lock(SurfaceLock& lock) override;
    void Unlock(bool drawn) override;

    // Times the drawing area painted the framebuffer (any thread; for tests and tools).
    uint32_t PresentedCount() const { return presented_; }

  private:
    static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
    void Present(GtkWidget* widget, cairo_t* cr);

    const int width_;
    const int height_;
    int stride_ = 0;
    std::unique_ptr<uint8_t[]> pixels_;  // guarded by mutex_
    std::mutex mutex_;                   // held from Lock to Unlock
    GtkWidget* area_ = nullptr;
    cairo_surface_t* shown_ = nullptr;  // UI thread's copy of the last frame
    // Shared with queued redraws, which may run after the surface is gone.
    std::shared_ptr<std::atomic<bool>> redrawQueued_;
    std::atomic<uint32_t> presented_{0};
};
