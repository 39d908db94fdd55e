#include "platform/gtk/GtkScreenSurface.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

struct RedrawRequest {
    GtkWidget* widget;  // referenced
    std::shared_ptr<std::atomic<bool>> queued;
};

gboolean RunRedraw(gpointer data) {
    auto* request = static_cast<RedrawRequest*>(data);
    // Cleared first: a frame unlocked from now on needs a redraw of its own.
    request->queued->store(false);
    gtk_widget_queue_draw(request->widget);
    return G_SOURCE_REMOVE;
}

void FreeRedraw(gpointer data) {
    auto* request = static_cast<RedrawRequest*>(data);
    g_object_unref(request->widget);
    delete request;
}

}  // namespace

GtkScreenSurface::GtkScreenSurface(int width, int height)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      redrawQueued_(std::make_shared<std::atomic<bool>>(false)) {
    stride_ = cairo_format_stride_for_width(CAIRO_FORMAT_RGB16_565, width_);
    const size_t size = static_cast<size_t>(stride_) * height_;
    pixels_.reset(new (std::nothrow) uint8_t[size]);
    if (pixels_) std::memset(pixels_.get(), 0, size);
    shown_ = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, width_, height_);
    area_ = gtk_drawing_area_new();
    g_object_ref_sink(area_);
    gtk_widget_set_size_request(area_, width_, height_);
    g_signal_connect(area_, "draw", G_CALLBACK(OnDraw), this);
}

GtkScreenSurface::~GtkScreenSurface() {
    g_signal_handlers_disconnect_by_data(area_, this);
    g_object_unref(area_);
    cairo_surface_destroy(shown_);
}

bool GtkScreenSurface::Lock(SurfaceLock& lock) {
    if (!pixels_) return false;
    mutex_.lock();
    lock.pixels = pixels_.get();
    lock.pitch = stride_;
    lock.xPitch = 2;
    lock.width = width_;
    lock.height = height_;
    lock.bitsPerPixel = 16;
    return true;
}

void GtkScreenSurface::Unlock(bool drawn) {
    mutex_.unlock();
    // One queued redraw covers any number of frames unlocked before it runs.
    if (!drawn || redrawQueued_->exchange(true)) return;
    auto* request =
        new (std::nothrow) RedrawRequest{GTK_WIDGET(g_object_ref(area_)), redrawQueued_};
    if (!request) {
        g_object_unref(area_);
        redrawQueued_->store(false);
        return;
    }
    g_idle_add_full(G_PRIORITY_DEFAULT, RunRedraw, request, FreeRedraw);
}

gboolean GtkScreenSurface::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self) {
    static_cast<GtkScreenSurface*>(self)->Present(widget, cr);
    return TRUE;
}

void GtkScreenSurface::Present(GtkWidget* widget, cairo_t* cr) {
    // Copy under the lock, paint without it: the playback thread waits only for the copy.
    cairo_surface_flush(shown_);
    uint8_t* target = cairo_image_surface_get_data(shown_);
    const int targetStride = cairo_image_surface_get_stride(shown_);
    if (target && pixels_) {
        std::lock_guard guard(mutex_);
        for (int y = 0; y < height_; ++y)
            std::memcpy(target + static_cast<size_t>(y) * targetStride,
                        pixels_.get() + static_cast<size_t>(y) * stride_,
                        static_cast<size_t>(width_) * 2);
    }
    cairo_surface_mark_dirty(shown_);

    const double areaWidth = gtk_widget_get_allocated_width(widget);
    const double areaHeight = gtk_widget_get_allocated_height(widget);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    const double scale = std::min(areaWidth / width_, areaHeight / height_);
    if (scale <= 0) return;
    cairo_translate(cr, (areaWidth - width_ * scale) / 2, (areaHeight - height_ * scale) / 2);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, shown_, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr),
                             scale == 1.0 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    ++presented_;
}
