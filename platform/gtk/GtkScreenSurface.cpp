/*
 * Holds a framebuffer that the playback thread writes between Lock and Unlock, with mutex_ held
 * the whole time, while MarkChanged grows a bounding rectangle of what was written. On Unlock the
 * rectangle goes straight to the presenter when the area shows the framebuffer unscaled and a
 * window is bound. Otherwise it is merged into the shared Pending, and at most one idle request at
 * a time asks GTK to redraw the matching device pixels. The draw handler copies the whole
 * framebuffer into a cairo surface under the mutex, then paints it centred and scaled without the
 * lock. Realize binds the presenter to the area's X window and unrealize unbinds it.
 */
#include "platform/gtk/GtkScreenSurface.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// One scheduled redraw. It holds its own widget reference and a share of Pending, so it can run
// after the surface is destroyed; it copies the size for the same reason.
struct RedrawRequest {
    GtkWidget* widget;  // referenced
    std::shared_ptr<GtkScreenSurface::Pending> pending;
    int width, height;  // the framebuffer's
};

// Where the framebuffer appears in an area of the given size: centred, scaled to fit.
struct Placement {
    double scale, offsetX, offsetY;
};

// 32 maps to RGB24 (four bytes per pixel, top byte unused); any other value maps to RGB16_565.
// SetPixelFormat admits only 16 or 32.
cairo_format_t CairoFormat(int bitsPerPixel) {
    return bitsPerPixel == 32 ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_RGB16_565;
}

// Example: an 800x480 area and a 320x240 framebuffer give scale min(2.5, 2) = 2, offsetX (800 -
// 640) / 2 = 80 and offsetY 0. A zero-sized area gives scale 0, which callers treat as nothing to
// draw.
Placement PlaceIn(double areaWidth, double areaHeight, int width, int height) {
    const double scale = std::min(areaWidth / width, areaHeight / height);
    return {scale, (areaWidth - width * scale) / 2, (areaHeight - height * scale) / 2};
}

// Runs on the main loop. It takes the merged rectangle, leaves Pending empty (right == left) and
// maps framebuffer coordinates to widget pixels through the same placement that Present paints
// with.
gboolean RunRedraw(gpointer data) {
    auto* request = static_cast<RedrawRequest*>(data);
    GtkScreenSurface::Pending& pending = *request->pending;
    int left, top, right, bottom;
    {
        // Taken first: a frame unlocked from now on needs a redraw of its own.
        std::lock_guard guard(pending.mutex);
        pending.queued.store(false);
        left = pending.left, top = pending.top, right = pending.right, bottom = pending.bottom;
        pending.right = pending.left;
    }
    // A request can find nothing here. If a frame's rectangle was merged before this took the lock
    // but its queued flag was set afterwards, that frame schedules a second request, and the
    // second request finds Pending already emptied.
    if (right <= left || bottom <= top) return G_SOURCE_REMOVE;
    const Placement at =
        PlaceIn(gtk_widget_get_allocated_width(request->widget),
                gtk_widget_get_allocated_height(request->widget), request->width, request->height);
    // A widget with no allocated size yet gives scale 0.
    if (at.scale <= 0) return G_SOURCE_REMOVE;
    // Whole device pixels around the scaled rectangle (a smoothed picture reaches one further).
    const int x0 = static_cast<int>(std::floor(at.offsetX + left * at.scale)) - 1;
    const int y0 = static_cast<int>(std::floor(at.offsetY + top * at.scale)) - 1;
    const int x1 = static_cast<int>(std::ceil(at.offsetX + right * at.scale)) + 1;
    const int y1 = static_cast<int>(std::ceil(at.offsetY + bottom * at.scale)) + 1;
    // With the 80/0/2 placement, columns 10 to 20 give x0 = floor(80 + 20) - 1 = 99 and x1 =
    // ceil(80 + 40) + 1 = 121, so 22 pixels wide.
    gtk_widget_queue_draw_area(request->widget, x0, y0, x1 - x0, y1 - y0);
    return G_SOURCE_REMOVE;
}

// GLib's destroy notify for the source. It drops the widget reference taken in QueueRedraw;
// Pending is freed once neither the surface nor any request holds it.
void FreeRedraw(gpointer data) {
    auto* request = static_cast<RedrawRequest*>(data);
    g_object_unref(request->widget);
    delete request;
}

}  // namespace

// Sizes are clamped to at least 1, so PlaceIn never divides by zero. The surface starts at 16
// bits, hence the 565 stride. If the allocation fails, pixels_ stays null and Lock fails until
// SetPixelFormat succeeds.
GtkScreenSurface::GtkScreenSurface(int width, int height)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      pending_(std::make_shared<Pending>()) {
    stride_ = cairo_format_stride_for_width(CAIRO_FORMAT_RGB16_565, width_);
    const size_t size = static_cast<size_t>(stride_) * height_;
    pixels_.reset(new (std::nothrow) uint8_t[size]);
    if (pixels_) std::memset(pixels_.get(), 0, size);
    shown_ = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, width_, height_);
    area_ = gtk_drawing_area_new();
    // Sinks the floating reference, so the area survives removal from a container until the
    // destructor's unref.
    g_object_ref_sink(area_);
    // Asks for at least the framebuffer's size.
    gtk_widget_set_size_request(area_, width_, height_);
    g_signal_connect(area_, "draw", G_CALLBACK(OnDraw), this);
    g_signal_connect_after(area_, "realize", G_CALLBACK(OnRealize), this);
    // Before the default handler, while the area's window still exists.
    g_signal_connect(area_, "unrealize", G_CALLBACK(OnUnrealize), this);
    g_signal_connect_after(area_, "size-allocate", G_CALLBACK(OnSizeAllocate), this);
}

// Unbinds under the lock, so the presenter is never torn down halfway through a direct present.
// The handlers are disconnected because the container and queued redraws can keep the area alive
// after this object is gone.
GtkScreenSurface::~GtkScreenSurface() {
    {
        std::lock_guard guard(mutex_);
        presenter_.Unbind();
    }
    g_signal_handlers_disconnect_by_data(area_, this);
    g_object_unref(area_);
    cairo_surface_destroy(shown_);
}

// The presenter is bound only on X11 with a native window. Otherwise it stays unbound and every
// frame takes the queued-redraw path.
void GtkScreenSurface::OnRealize(GtkWidget* widget, gpointer self) {
    auto* surface = static_cast<GtkScreenSurface*>(self);
    GdkWindow* window = gtk_widget_get_window(widget);
    GdkDisplay* display = gtk_widget_get_display(widget);
    if (!window || !GDK_IS_X11_DISPLAY(display)) return;
    // The area gets an X window of its own, which the presenter draws into.
    if (!gdk_window_ensure_native(window)) return;
    // Our own connection must find the window at the server: GDK may not have sent it yet.
    gdk_display_sync(display);
    GdkVisual* visual = gdk_window_get_visual(window);
    PresenterTarget target;
    // The display name lets the presenter open its own connection to the same server.
    target.display = gdk_display_get_name(display);
    target.window = static_cast<uint32_t>(gdk_x11_window_get_xid(window));
    target.depth = gdk_visual_get_depth(visual);
    gdk_visual_get_red_pixel_details(visual, &target.redMask, nullptr, nullptr);
    gdk_visual_get_green_pixel_details(visual, &target.greenMask, nullptr, nullptr);
    gdk_visual_get_blue_pixel_details(visual, &target.blueMask, nullptr, nullptr);
    target.width = surface->width_;
    target.height = surface->height_;
    // Locked only for Bind, since a frame may be between Lock and Unlock on the playback thread.
    std::lock_guard guard(surface->mutex_);
    surface->presenter_.Bind(target);
}

// Until the next realize, Unlock falls back to queued redraws.
void GtkScreenSurface::OnUnrealize(GtkWidget*, gpointer self) {
    auto* surface = static_cast<GtkScreenSurface*>(self);
    std::lock_guard guard(surface->mutex_);
    surface->presenter_.Unbind();
}

// Only an exact match counts as unscaled; any other allocation, larger or smaller, sends frames
// through cairo.
void GtkScreenSurface::OnSizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer self) {
    auto* surface = static_cast<GtkScreenSurface*>(self);
    surface->unscaled_ =
        allocation->width == surface->width_ && allocation->height == surface->height_;
}

// The new buffer is allocated before the old one is replaced, so a failure keeps the old format
// and pixels. Asking again for the current format only retries the allocation if pixels_ is null.
// The mutex makes this wait for a frame in progress.
bool GtkScreenSurface::SetPixelFormat(int bitsPerPixel) {
    if (bitsPerPixel != 16 && bitsPerPixel != 32) return false;
    std::lock_guard guard(mutex_);
    if (pixels_ && bitsPerPixel == bitsPerPixel_) return true;
    const int stride = cairo_format_stride_for_width(CairoFormat(bitsPerPixel), width_);
    const size_t size = static_cast<size_t>(stride) * height_;
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[size]);
    if (!pixels) return false;
    std::memset(pixels.get(), 0, size);
    pixels_ = std::move(pixels);
    stride_ = stride;
    bitsPerPixel_ = bitsPerPixel;
    return true;
}

// On success the mutex stays held until Unlock. xPitch is the number of bytes per pixel (2 or 4).
// The changed rectangle starts empty.
bool GtkScreenSurface::Lock(SurfaceLock& lock) {
    mutex_.lock();
    if (!pixels_) {
        mutex_.unlock();
        return false;
    }
    lock.pixels = pixels_.get();
    lock.pitch = stride_;
    lock.xPitch = bitsPerPixel_ / 8;
    lock.width = width_;
    lock.height = height_;
    lock.bitsPerPixel = bitsPerPixel_;
    changedLeft_ = changedTop_ = changedRight_ = changedBottom_ = 0;
    return true;
}

// Called while locked. The rectangle is clipped to the framebuffer: x = -5 with width 10 keeps
// columns 0 to 5. A rectangle that clips to nothing is dropped; the others grow the union.
void GtkScreenSurface::MarkChanged(int x, int y, int width, int height) {
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + width, width_), bottom = std::min(y + height, height_);
    if (right <= left || bottom <= top) return;
    if (changedRight_ <= changedLeft_) {
        changedLeft_ = left, changedTop_ = top, changedRight_ = right, changedBottom_ = bottom;
        return;
    }
    changedLeft_ = std::min(changedLeft_, left);
    changedTop_ = std::min(changedTop_, top);
    changedRight_ = std::max(changedRight_, right);
    changedBottom_ = std::max(changedBottom_, bottom);
}

// When drawn is false the lock is just released. The direct present runs with the mutex held, so
// the pixels cannot change and the presenter cannot be unbound mid-copy. The fallback queues its
// redraw only after the release.
void GtkScreenSurface::Unlock(bool drawn) {
    if (!drawn) {
        mutex_.unlock();
        return;
    }
    int left = changedLeft_, top = changedTop_, right = changedRight_, bottom = changedBottom_;
    // A frame with no MarkChanged call leaves 0,0,0,0, so the whole framebuffer is presented.
    if (right <= left || bottom <= top) left = 0, top = 0, right = width_, bottom = height_;
    const bool direct = unscaled_ && presenter_.Bound() &&
                        presenter_.Present(pixels_.get(), stride_, bitsPerPixel_, left, top,
                                           right - left, bottom - top);
    mutex_.unlock();
    if (direct) {
        ++direct_;
        ++presented_;
        return;
    }
    QueueRedraw(left, top, right, bottom);
}

// The rectangle is merged under Pending's own mutex, not mutex_, because RunRedraw takes it on the
// UI thread.
void GtkScreenSurface::QueueRedraw(int left, int top, int right, int bottom) {
    {
        std::lock_guard guard(pending_->mutex);
        Pending& p = *pending_;
        if (p.right <= p.left) {
            p.left = left, p.top = top, p.right = right, p.bottom = bottom;
        } else {
            p.left = std::min(p.left, left), p.top = std::min(p.top, top);
            p.right = std::max(p.right, right), p.bottom = std::max(p.bottom, bottom);
        }
    }
    // One queued redraw covers any number of frames unlocked before it runs.
    if (pending_->queued.exchange(true)) return;
    // The request holds its own reference to area_ and its own copy of pending_.
    auto* request = new (std::nothrow)
        RedrawRequest{GTK_WIDGET(g_object_ref(area_)), pending_, width_, height_};
    if (!request) {
        g_object_unref(area_);
        pending_->queued.store(false);
        return;
    }
    // This is an idle source at default priority, not the lower idle priority.
    g_idle_add_full(G_PRIORITY_DEFAULT, RunRedraw, request, FreeRedraw);
}

// Returning TRUE stops further draw handlers.
gboolean GtkScreenSurface::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self) {
    static_cast<GtkScreenSurface*>(self)->Present(widget, cr);
    return TRUE;
}

void GtkScreenSurface::Present(GtkWidget* widget, cairo_t* cr) {
    // Copy under the lock, paint without it: the playback thread waits only for the copy.
    {
        std::lock_guard guard(mutex_);
        // The copy follows the framebuffer's format (it changes per playback).
        if (cairo_image_surface_get_format(shown_) != CairoFormat(bitsPerPixel_)) {
            // The copy is rebuilt in the new format and filled right below.
            cairo_surface_destroy(shown_);
            shown_ = cairo_image_surface_create(CairoFormat(bitsPerPixel_), width_, height_);
        }
        // The flush before writing the data and the mark_dirty after it are cairo's rule for
        // direct access to an image surface.
        cairo_surface_flush(shown_);
        uint8_t* target = cairo_image_surface_get_data(shown_);
        const int targetStride = cairo_image_surface_get_stride(shown_);
        // An errored cairo surface returns no data, so the copy is skipped.
        if (target && pixels_) {
            // The copy runs row by row because the two strides may differ; each row copies width ×
            // bytes, for example 320 × 4 = 1280.
            for (int y = 0; y < height_; ++y)
                std::memcpy(target + static_cast<size_t>(y) * targetStride,
                            pixels_.get() + static_cast<size_t>(y) * stride_,
                            static_cast<size_t>(width_) * (bitsPerPixel_ / 8));
        }
        cairo_surface_mark_dirty(shown_);
    }

    // The black paint fills the bars around the centred picture.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    const Placement at = PlaceIn(gtk_widget_get_allocated_width(widget),
                                 gtk_widget_get_allocated_height(widget), width_, height_);
    if (at.scale <= 0) return;
    cairo_translate(cr, at.offsetX, at.offsetY);
    cairo_scale(cr, at.scale, at.scale);
    cairo_set_source_surface(cr, shown_, 0, 0);
    // At scale 1 nearest filtering keeps pixels one to one. GOOD smooths, which is why RunRedraw
    // widens its rectangle by one pixel.
    cairo_pattern_set_filter(cairo_get_source(cr),
                             at.scale == 1.0 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    ++presented_;
}
