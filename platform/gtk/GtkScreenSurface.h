// The screen of the windowed program: a framebuffer presented in a GtkDrawingArea. Its pixels are
// RGB565, or for a playback that asks for them 32-bit 0x00RRGGBB words (cairo's RGB24 and the
// 24-bit X visual's own format, so they are shown without conversion and without 565 banding).
//
// The framebuffer keeps the size it was made with ("the screen", normally the main window's client
// area); the drawing area shows it centred and scaled to fit, so a window that grows (full screen)
// shows a larger picture while the renderer's layout stays as it was.
//
// Presenting a frame: while the drawing area shows the framebuffer unscaled on an X11 display, the
// changed part goes straight from Unlock into the area's own X window (XcbShmPresenter: shared
// memory, the thread's own X connection), without waking the UI thread. Otherwise (scaled, other
// displays) Unlock queues a redraw of the changed part on the main loop, painted with cairo. GTK's
// own paints (exposure, snapshots) always use cairo.
//
// Threads: construct, destroy and use Widget() on the UI thread (the thread running the GTK main
// loop). Lock/MarkChanged/Unlock come from the playback thread (or the UI thread for a probe); the
// framebuffer and the presenter are guarded by a mutex, and GTK is only touched on the UI thread.
// Nothing may lock the surface once its destruction begins.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/ScreenSurface.h"
#include "platform/gtk/XcbShmPresenter.h"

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
    void MarkChanged(int x, int y, int width, int height) override;
    void Unlock(bool drawn) override;
    // 16 or 32; a switch makes a new framebuffer, black. False when out of memory.
    bool SetPixelFormat(int bitsPerPixel) override;

    // Times a frame was presented, by either path (any thread; for tests and tools).
    uint32_t PresentedCount() const { return presented_; }
    // Frames that went straight to the X window.
    uint32_t DirectCount() const { return direct_; }

    // Changed parts waiting for a redraw on the main loop; shared with queued redraws, which may
    // run after the surface is gone.
    struct Pending {
        std::atomic<bool> queued{false};
        std::mutex mutex;
        int left = 0, top = 0, right = 0, bottom = 0;  // empty when right <= left
    };

  private:
    static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
    static void OnRealize(GtkWidget* widget, gpointer self);
    static void OnUnrealize(GtkWidget* widget, gpointer self);
    static void OnSizeAllocate(GtkWidget* widget, GdkRectangle* allocation, gpointer self);
    void Present(GtkWidget* widget, cairo_t* cr);
    void QueueRedraw(int left, int top, int right, int bottom);

    const int width_;
    const int height_;
    int bitsPerPixel_ = 16;              // guarded by mutex_
    int stride_ = 0;                     // guarded by mutex_
    std::unique_ptr<uint8_t[]> pixels_;  // guarded by mutex_
    std::mutex mutex_;                   // held from Lock to Unlock
    GtkWidget* area_ = nullptr;
    cairo_surface_t* shown_ = nullptr;  // UI thread's copy of the last frame
    std::shared_ptr<Pending> pending_;
    XcbShmPresenter presenter_;             // guarded by mutex_
    std::atomic<bool> unscaled_{false};     // the area has the framebuffer's size
    int changedLeft_ = 0, changedTop_ = 0;  // guarded by mutex_: the part written since Lock
    int changedRight_ = 0, changedBottom_ = 0;
    std::atomic<uint32_t> presented_{0};
    std::atomic<uint32_t> direct_{0};
};
