// The engine's events as the playback screen takes them: each one is handed to the UI thread in a
// single posted call and told there to the PlaybackView (the main window). Buffering progress is
// handed over at most four times a second, and then as it is at that moment: newer reports replace
// one still waiting, so a busy UI never falls behind the engine, and a queue that runs low and
// fills again within a moment shows no flicker.
//
// Threads: made and destroyed on the UI thread; the PlayerEvents calls come from the engine's
// threads and return at once; the view is called on the UI thread only, never after the
// destructor ran. Errors, the end of a playback and audio completions are not passed on: the play
// thread reports the end of a request itself, and an error needs no words of its own.
#pragma once

#include <memory>

#include "engine/PlayerEvents.h"

class Window;

class PlaybackView {
  public:
    // The video is about to show: the page behind it goes.
    virtual void OnFirstPicture() = 0;
    // The volume indicator shows `percent`.
    virtual void OnVolume(float percent) = 0;
    virtual void OnBuffering(const BufferingProgress& progress) = 0;
    // The player came to hold; `fullScreen`: its picture filled the screen.
    virtual void OnPaused(bool fullScreen) = 0;

  protected:
    ~PlaybackView() = default;
};

// The word the user reads for a stage ("Connecting", "Loading", "Buffering").
const char* BufferingStageText(BufferingStage stage);

// A full-screen window that pauses gets the task bar back and moves down below it, keeping its
// left edge (the picture stays where the bar does not cover it).
void ShowTaskBarAndMoveBelowIt(Window& fullScreenWindow);

class PlayerEventsToUi final : public PlayerEvents {
  public:
    explicit PlayerEventsToUi(PlaybackView& view);
    ~PlayerEventsToUi();
    PlayerEventsToUi(const PlayerEventsToUi&) = delete;
    PlayerEventsToUi& operator=(const PlayerEventsToUi&) = delete;

    void OnFirstPicture() override;
    void OnVolumeChanged(float percent) override;
    void OnBufferingProgress(const BufferingProgress& progress) override;
    void OnPaused(bool fullScreen) override;

  private:
    struct Link;
    // Runs `call` with the view on the UI thread, unless the view is gone by then.
    template <typename Call>
    void PostToView(Call call);

    // Shared with the calls still on their way to the UI thread.
    std::shared_ptr<Link> link_;
};
