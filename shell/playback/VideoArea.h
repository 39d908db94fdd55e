// The video over the page view in the player's page area: the screen surface the renderer draws
// on, laid out to the area (VideoLayout) and made anew when the area's size or the full-screen mode
// changes. It stays hidden over the buffering page until the player has its first picture
// (ShowVideo). A double-click on it asks for the full-screen switch.
//
// Threads: UI thread. The renderer draws on the surface from the play thread; a surface it may
// still hold is retired, not destroyed, until no play thread runs.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/memory/MemoryWindow.h"
#include "shell/playback/VideoLayout.h"

class GtkScreenSurface;
class PlaybackRunner;

class VideoArea {
  public:
    // `area` is the overlay over the page view, `toplevel` its window; they, the runner and the
    // video window (the rectangle the renderer lays the picture out in) outlive this object.
    VideoArea(GtkWidget* area, GtkWidget* toplevel, PlaybackRunner& playback,
              MemoryWindow& videoWindow, std::function<void()> onDoubleClick);
    ~VideoArea();
    VideoArea(const VideoArea&) = delete;
    VideoArea& operator=(const VideoArea&) = delete;

    // A new video: a fresh surface for the area as it is now, hidden until ShowVideo.
    void BeginVideo();
    // The player decoded its first picture: the video covers the page (while it plays).
    void ShowVideo();
    void HideVideo();
    bool Shown() const { return videoShown_; }
    // Traces the first paint that shows a drawn frame of this video.
    void WatchFirstFrame();
    // Frees the surfaces of earlier videos once no play thread may draw on them.
    void ReleaseRetiredScreens();

    // A new surface for the area as it is now and `fullScreen`, handed to the renderer.
    void DisplayChange(bool fullScreen);
    // DisplayChange when the area, the renderer's full-screen mode or its pixel depth changed since
    // the last one.
    // Not while held: a paused player draws nothing on a new surface, so the paused picture stays
    // on the one it has, scaled to the area, until the hold ends (the resume's DisplayChange).
    void CheckLayout();
    void HoldLayout(bool hold) { layoutHeld_ = hold; }

  private:
    void PrepareScreen();
    static void OnOverlayAllocate(GtkWidget*, GdkRectangle*, gpointer self);
    static void OnAfterPaint(GdkFrameClock*, gpointer self);
    static gboolean OnScreenButton(GtkWidget*, GdkEventButton* event, gpointer self);

    GtkWidget* overlay_;
    GtkWidget* toplevel_;
    PlaybackRunner* playback_;
    MemoryWindow& videoWindow_;
    std::function<void()> onDoubleClick_;
    std::unique_ptr<GtkScreenSurface> screen_;
    std::vector<std::unique_ptr<GtkScreenSurface>> retiredScreens_;
    VideoLayout layout_;
    int layoutAreaWidth_ = 0, layoutAreaHeight_ = 0;
    bool layoutFullScreen_ = false;
    int layoutBits_ = 16;
    bool layoutHeld_ = false;
    guint layoutTimer_ = 0;
    bool firstFrameTraced_ = false;
    bool paintWatched_ = false;
    bool videoShown_ = false;
};
