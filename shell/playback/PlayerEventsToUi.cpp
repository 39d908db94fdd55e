/*
 * Bridges the engine's threads to the UI thread: each event is posted as a call that reaches the
 * view through a shared Link, so a call still queued after the destructor finds a null view and
 * does nothing. Buffering progress is coalesced instead: the latest report waits in the Link under
 * its mutex, and one timer per burst hands it over.
 */
#include "shell/playback/PlayerEventsToUi.h"

#include <glib.h>

#include <mutex>
#include <utility>

#include "engine/VideoRenderer.h"
#include "platform/Window.h"
#include "platform/gtk/GtkUiThread.h"

namespace {
// Buffering progress reaches the view at most this often.
constexpr guint kProgressIntervalMs = 250;
}  // namespace

struct PlayerEventsToUi::Link {
    PlaybackView* view;  // UI thread only; null once the events object is gone

    std::mutex mutex;  // guards the two below: the engine writes, the UI thread takes
    BufferingProgress progress;
    bool progressPosted = false;
};

const char* BufferingStageText(BufferingStage stage) {
    switch (stage) {
        case BufferingStage::Connecting:
            return "Connecting";
        case BufferingStage::Loading:
            return "Loading";
        case BufferingStage::Buffering:
            // Buffering, and any stage value outside the listed cases, ends at the default word
            // below.
            break;
    }
    return "Buffering";
}

void ShowTaskBarAndMoveBelowIt(Window& fullScreenWindow) {
    fullScreenWindow.SetFullScreen(FULL_SCREEN_OFF_FLAGS);
    const WindowRect r = fullScreenWindow.GetRect();
    fullScreenWindow.Move(r.left, r.top + TASK_BAR_HEIGHT, r.right, r.bottom - TASK_BAR_HEIGHT,
                          false);
}

PlayerEventsToUi::PlayerEventsToUi(PlaybackView& view) : link_(std::make_shared<Link>()) {
    link_->view = &view;
}

// Only the pointer is cleared; the Link itself lives on while posted calls or a pending timer
// still hold it.
PlayerEventsToUi::~PlayerEventsToUi() { link_->view = nullptr; }

template <typename Call>
void PlayerEventsToUi::PostToView(Call call) {
    PostToUiThread([link = link_, call = std::move(call)] {
        if (link->view) call(*link->view);
    });
}

void PlayerEventsToUi::OnFirstPicture() {
    PostToView([](PlaybackView& view) { view.OnFirstPicture(); });
}

void PlayerEventsToUi::OnVolumeChanged(float percent) {
    PostToView([percent](PlaybackView& view) { view.OnVolume(percent); });
}

void PlayerEventsToUi::OnBufferingProgress(const BufferingProgress& progress) {
    {
        std::lock_guard lock(link_->mutex);
        link_->progress = progress;
        // A timer is already pending and will read this newer report, so no second one is added.
        // Reports at 0, 100 and 200 ms give one view call at about 250 ms, carrying the 200 ms
        // report.
        if (link_->progressPosted) return;
        link_->progressPosted = true;
    }
    // The UI thread runs it once the interval passed, with the progress of that moment.
    const auto showLatest = [](gpointer data) -> gboolean {
        Link& link = **static_cast<std::shared_ptr<Link>*>(data);
        BufferingProgress latest;
        {
            std::lock_guard lock(link.mutex);
            latest = link.progress;
            link.progressPosted = false;
        }
        if (link.view) link.view->OnBuffering(latest);
        return G_SOURCE_REMOVE;
    };
    const auto release = [](gpointer data) { delete static_cast<std::shared_ptr<Link>*>(data); };
    // The heap copy of the shared pointer keeps the Link alive until GLib drops the source and
    // release deletes that copy.
    g_timeout_add_full(G_PRIORITY_DEFAULT, kProgressIntervalMs, showLatest,
                       new std::shared_ptr<Link>(link_), release);
}

void PlayerEventsToUi::OnPaused(bool fullScreen) {
    PostToView([fullScreen](PlaybackView& view) { view.OnPaused(fullScreen); });
}
