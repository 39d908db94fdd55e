/*
 * Keeps the renderer's screen surface sized to the overlay it sits in. Size changes of the overlay
 * start a 120 ms timer. Its CheckLayout compares the area, the renderer's full-screen mode and its
 * pixel depth with those of the last layout, and calls DisplayChange when any of them differ.
 * DisplayChange swaps in a new surface inside PlaybackRunner::WithPlayer after the renderer has
 * released its own. Replaced surfaces wait in retiredScreens_ until no play thread runs, and a
 * frame-clock watch traces the first painted frame.
 */
#include "shell/playback/VideoArea.h"

#include <algorithm>

#include "engine/Player.h"
#include "engine/VideoRenderer.h"
#include "platform/ScreenSurface.h"
#include "platform/gtk/GtkScreenSurface.h"
#include "shell/Trace.h"
#include "shell/playback/PlaybackRunner.h"

namespace {

constexpr int kLayoutSettleMs = 120;

void SetAccessibleName(GtkWidget* widget, const char* name) {
    if (AtkObject* accessible = gtk_widget_get_accessible(widget))
        atk_object_set_name(accessible, name);
}

}  // namespace

VideoArea::VideoArea(GtkWidget* area, GtkWidget* toplevel, PlaybackRunner& playback,
                     MemoryWindow& videoWindow, std::function<void()> onDoubleClick)
    : overlay_(area),
      toplevel_(toplevel),
      playback_(&playback),
      videoWindow_(videoWindow),
      onDoubleClick_(std::move(onDoubleClick)) {
    g_signal_connect(overlay_, "size-allocate", G_CALLBACK(OnOverlayAllocate), this);
}

VideoArea::~VideoArea() {
    // A pending timer would call CheckLayout on a destroyed object, so it goes first, then the
    // overlay's and frame clock's handlers that carry this pointer.
    if (layoutTimer_) g_source_remove(layoutTimer_);
    g_signal_handlers_disconnect_by_data(overlay_, this);
    if (paintWatched_) {
        if (GdkFrameClock* clock = gdk_window_get_frame_clock(gtk_widget_get_window(toplevel_)))
            g_signal_handlers_disconnect_by_data(clock, this);
    }
}

void VideoArea::BeginVideo() {
    layoutHeld_ = false;
    firstFrameTraced_ = false;
    videoShown_ = false;
    PrepareScreen();
}

void VideoArea::ShowVideo() {
    // Only while the runner reports itself busy; otherwise the surface stays hidden and
    // videoShown_ stays false.
    if (screen_ && playback_->Busy()) {
        gtk_widget_show(screen_->Widget());
        videoShown_ = true;
        Trace("video-shown");
    }
}

void VideoArea::HideVideo() {
    if (screen_) gtk_widget_hide(screen_->Widget());
    videoShown_ = false;
}

void VideoArea::ReleaseRetiredScreens() {
    if (!playback_->ThreadRunning()) retiredScreens_.clear();
}

void VideoArea::WatchFirstFrame() {
    // Connected at most once for the object's life; firstFrameTraced_ is what BeginVideo resets
    // for each video.
    if (paintWatched_) return;
    if (GdkFrameClock* clock = gdk_window_get_frame_clock(gtk_widget_get_window(toplevel_))) {
        g_signal_connect(clock, "after-paint", G_CALLBACK(OnAfterPaint), this);
        paintWatched_ = true;
    }
}

void VideoArea::PrepareScreen() {
    if (!playback_->ThreadRunning()) retiredScreens_.clear();
    const int width = gtk_widget_get_allocated_width(overlay_);
    const int height = gtk_widget_get_allocated_height(overlay_);
    // An overlay not yet allocated reports 1 or less, and the surface is then laid out for 480 by
    // 580. The next CheckLayout sees the differing size and lays it out again.
    layoutAreaWidth_ = width > 1 ? width : 480;
    layoutAreaHeight_ = height > 1 ? height : 580;
    layoutFullScreen_ = false;
    layoutBits_ = 16;  // a new playback's renderer starts at 16 bits
    layout_ = ComputeVideoLayout(layoutAreaWidth_, layoutAreaHeight_, false);
    if (screen_) {
        // The renderer is handed no surface before the old one leaves the overlay and is retired.
        SetScreenSurface(nullptr);
        gtk_container_remove(GTK_CONTAINER(overlay_), screen_->Widget());
        retiredScreens_.push_back(std::move(screen_));
    }
    screen_ = std::make_unique<GtkScreenSurface>(layout_.screenWidth, layout_.screenHeight);
    GtkWidget* area = screen_->Widget();
    // The surface is shown scaled to whatever the page view's area is.
    gtk_widget_set_size_request(area, -1, -1);
    gtk_widget_set_halign(area, GTK_ALIGN_FILL);
    gtk_widget_set_valign(area, GTK_ALIGN_FILL);
    gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(area, "button-press-event", G_CALLBACK(OnScreenButton), this);
    SetAccessibleName(area, "Video");
    gtk_widget_set_no_show_all(area, TRUE);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), area);
    gtk_widget_hide(area);
    videoWindow_.SetRect({0, 0, layout_.videoWidth, layout_.videoHeight});
    SetScreenSurface(screen_.get());
}

void VideoArea::DisplayChange(bool fullScreen) {
    // A new screen of the new size replaces the old one while the renderer holds none.
    const int width = std::max(1, gtk_widget_get_allocated_width(overlay_));
    const int height = std::max(1, gtk_widget_get_allocated_height(overlay_));
    int bits = 16;
    // The depth is read first, in its own WithPlayer, because the new surface's layout depends on
    // it; with no renderer it stays 16.
    playback_->WithPlayer([&](CPlayer& player) {
        if (IVideoRenderer* renderer = player.VideoRenderer())
            renderer->GetInfo(nullptr, nullptr, &bits);
    });
    const VideoLayout layout = ComputeVideoLayout(width, height, fullScreen, bits);
    const bool shown = screen_ && gtk_widget_get_visible(screen_->Widget());
    auto next = std::make_unique<GtkScreenSurface>(layout.screenWidth, layout.screenHeight);
    // The order inside is fixed: the renderer drops its surfaces before the new one is handed over
    // and the rect set, then builds surfaces again and reports the area it got to the player.
    bool changed = playback_->WithPlayer([&](CPlayer& player) {
        IVideoRenderer* renderer = player.VideoRenderer();
        if (!renderer) return;
        renderer->ReleaseSurfaces();
        SetScreenSurface(next.get());
        videoWindow_.SetRect({0, 0, layout.videoWidth, layout.videoHeight});
        renderer->CreateSurfaces(&videoWindow_);
        renderer->SetFullScreen(fullScreen);
        int w = 0, h = 0, bits = 0;
        renderer->GetInfo(&w, &h, &bits);
        player.SetDisplayArea(w, h, bits);
    });
    // When WithPlayer returns false, the recorded layout and current surface stay, and next is
    // freed at the end of scope.
    if (!changed) return;
    layout_ = layout;
    layoutAreaWidth_ = width;
    layoutAreaHeight_ = height;
    layoutFullScreen_ = fullScreen;
    // The outer bits, read before the swap; the lambda's own bits only feed SetDisplayArea.
    layoutBits_ = bits;
    if (screen_) {
        gtk_container_remove(GTK_CONTAINER(overlay_), screen_->Widget());
        retiredScreens_.push_back(std::move(screen_));
    }
    screen_ = std::move(next);
    GtkWidget* area = screen_->Widget();
    gtk_widget_set_size_request(area, -1, -1);
    gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(area, "button-press-event", G_CALLBACK(OnScreenButton), this);
    SetAccessibleName(area, "Video");
    gtk_widget_set_no_show_all(area, TRUE);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), area);
    // The new surface takes the old one's visibility, so a showing video stays on screen through
    // the change.
    gtk_widget_set_visible(area, shown);
    Trace("display-change",
          std::to_string(layout.videoWidth) + "x" + std::to_string(layout.videoHeight));
}

void VideoArea::CheckLayout() {
    if (layoutHeld_) return;
    const int width = gtk_widget_get_allocated_width(overlay_);
    const int height = gtk_widget_get_allocated_height(overlay_);
    if (width <= 1 || height <= 1) return;
    bool fullScreen = false;
    int bits = 16;
    playback_->WithPlayer([&](CPlayer& player) {
        if (IVideoRenderer* renderer = player.VideoRenderer()) {
            fullScreen = renderer->IsFullScreen();
            renderer->GetInfo(nullptr, nullptr, &bits);
        }
    });
    if (width == layoutAreaWidth_ && height == layoutAreaHeight_ &&
        fullScreen == layoutFullScreen_ && bits == layoutBits_)
        return;
    DisplayChange(fullScreen);
}

void VideoArea::OnOverlayAllocate(GtkWidget*, GdkRectangle*, gpointer self) {
    auto* video = static_cast<VideoArea*>(self);
    // One timer at a time: allocations within the next 120 ms share it, and the check runs once
    // after them.
    if (video->layoutTimer_) return;
    // Sizes settle over a few allocations; the video follows once they have.
    video->layoutTimer_ = g_timeout_add(
        kLayoutSettleMs,
        [](gpointer data) -> gboolean {
            auto* v = static_cast<VideoArea*>(data);
            // Cleared before CheckLayout so that a later allocation can start a new timer.
            v->layoutTimer_ = 0;
            v->CheckLayout();
            return G_SOURCE_REMOVE;
        },
        video);
}

void VideoArea::OnAfterPaint(GdkFrameClock*, gpointer self) {
    auto* video = static_cast<VideoArea*>(self);
    // The first paint of the video area that shows a drawn frame.
    if (video->firstFrameTraced_ || !video->videoShown_ || !video->screen_) return;
    if (video->playback_->FramesDrawn() > 0 && video->screen_->PresentedCount() > 0) {
        video->firstFrameTraced_ = true;
        Trace("first-frame");
        // The player picks its pixel depth with its decoder: a 32-bit picture gets a surface of
        // the area's own size (laid out from the main loop, not inside this paint).
        OnOverlayAllocate(nullptr, nullptr, video);
    }
}

gboolean VideoArea::OnScreenButton(GtkWidget*, GdkEventButton* event, gpointer self) {
    if (event->type == GDK_2BUTTON_PRESS) {
        static_cast<VideoArea*>(self)->onDoubleClick_();
        // TRUE ends a double-click here; single presses return FALSE and go on to other handlers.
        return TRUE;
    }
    return FALSE;
}
