// The player process's playback screen: a request to watch a link becomes a playing video over the
// page view (VideoArea), with the buffering page and its progress until the first picture, the
// video's name and the volume indicator in the name bar, the Pause/Play and Stop soft keys, the
// volume keys, and the full-screen switch (a pause brings the paused picture back into the normal
// window, where the video then resumes), and the seek bar and keys (a video of known duration that
// is no live stream). A turn of the screen, an incoming call or the system
// going to sleep pauses the video. When the video ends (or never starts) the menu process comes
// back (WM_RELAUNCH_MENU, MenuLauncher); when the menu hands a video over, it plays
// (WM_PLAY_HANDOVER).
//
// Threads: UI thread, except the PlaybackHost calls, which come from the play thread and are
// posted on.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/Player.h"
#include "engine/PowerRequest.h"
#include "platform/memory/MemoryWindow.h"
#include "shell/playback/PlaybackRunner.h"
#include "shell/playback/PlayerEventsToUi.h"
#include "shell/playback/ProgressLine.h"
#include "shell/playback/ResumeWorkaround.h"
#include "shell/playback/SeekSteps.h"
#include "stream/TuningConfig.h"

class MainFrame;
class MenuLauncher;
class PageView;
class SeekBar;
class SettingsStore;
class VideoArea;
struct HandheldServices;

class PlaybackScreen : public PlaybackHost, public PlaybackView {
  public:
    // The settings, tuning, frame, page view and services are the player process's and outlive
    // the screen; the frame has been created. `quitAll` ends both processes (it does not return).
    PlaybackScreen(SettingsStore& settings, Tuning& tuning, MainFrame& frame, PageView& pages,
                   HandheldServices& services, std::function<void()> quitAll);
    ~PlaybackScreen() override;
    PlaybackScreen(const PlaybackScreen&) = delete;
    PlaybackScreen& operator=(const PlaybackScreen&) = delete;

    // Once the splash is over: the tuning of this installation and a check that a playback's
    // memory can be had. Without that memory both processes end.
    void StartEngine(const std::string& installationId);
    // Starts the menu process (`revealAtMs`: when it may show itself, 0: at once).
    void StartMenu(double revealAtMs);
    // The running menu process, 0 when none.
    int MenuPid() const;
    // A video is being opened or played.
    bool Busy() const;
    // WM_RELAUNCH_MENU, WM_PLAY_HANDOVER.
    void OnMessage(uint32_t message);

    // The menu is about to hand a video over: the window shows the buffering page where the
    // menu's stood, before the menu's window goes; the video opens with WM_PLAY_HANDOVER.
    void ShowHandOver();
    // The open-video request of the player process; `startSeconds` above 0: from there on.
    void PlayVideo(const std::string& title, const std::string& link, double startSeconds = 0);
    // Plays a direct location (a path or an address: the stream itself) under `title` (empty: the
    // location's own name). A video that plays already is stopped first, and the location plays
    // in its place instead of the menu coming back.
    void PlayLocation(const std::string& location, const std::string& title = {});
    void TogglePause();
    void StopCommand();
    void ToggleFullScreen();
    void LeaveFullScreen();
    // A seek key while a video plays: jumps within it; false without a video to seek in.
    bool OnSeekKey(SeekKey key);
    // A cursor or volume key (KEY_* code): the volume while a video plays, else the page's.
    bool OnKey(bool press, uint32_t key);
    // Quitting: asks the menu process to quit, ends the playback (waiting a little for it) and
    // lets the screen saver go.
    void ShutDown();

    // Playback host (play thread).
    void ShowProvider(const std::string& label) override;
    void PlaybackOpened() override;
    void PlaybackEnded() override;

    // Playback view (the engine's events, on the UI thread).
    void OnFirstPicture() override;
    void OnVolume(float percent) override;
    void OnBuffering(const BufferingProgress& progress) override;
    void OnPaused(bool fullScreen) override;

  private:
    void OnPlayHandOver();
    // What every start of a video shows and resets; `open` starts the playback's thread.
    void StartPlaying(const std::string& title, const std::string& link,
                      const std::function<void()>& open);
    void OnRelaunchMenu();
    // The buffering page under `title`, the window shown at the stored place.
    void ShowBuffering(const std::string& title);
    void Resume();
    void HoldPausedPicture();
    // The window or the renderer is full screen (they switch together).
    bool FullScreenShown();
    bool HasPlayer();
    void DrawVolumeIndicator();
    // The name bar shows the progress while it is current (ProgressLine), else the name.
    void ShowNameBarProgress();
    void StopProgressTimer();
    // The seek bar follows the playing video while it plays.
    void StartSeekBarTimer();
    void StopSeekBarTimer();
    void UpdateSeekBar();
    // Where the playing video is, noted for its resume point once it has shown a picture.
    std::optional<PlayPosition> NotePosition();
    // A video of a playlist keeps where it stopped in the playlist's record (cleared when it
    // played to its end); other videos keep nothing.
    void KeepResumePoint();
    void OnScreenTurned(int width);
    // A call rings, or (OnSystemSleep) the system is about to sleep: the video pauses; only the
    // user's Play resumes it.
    void OnIncomingCall();
    void OnSystemSleep();
    void PauseForInterruption();

    SettingsStore& settings_;
    MainFrame& frame_;
    PageView& pages_;
    HandheldServices& services_;
    Tuning& tuning_;
    std::function<void()> quitAll_;
    PowerRequest powerRequest_;
    PlayerEventsToUi events_{*this};
    std::unique_ptr<MenuLauncher> launcher_;
    MemoryWindow videoWindow_;
    std::unique_ptr<PlaybackRunner> playback_;
    std::unique_ptr<VideoArea> video_;
    guint resumeTimer_ = 0;
    guint progressTimer_ = 0;
    guint seekBarTimer_ = 0;
    std::unique_ptr<SeekBar> seekBar_;
    SeekKeyTargets seekKeys_;
    ProgressLine progressLine_;
    std::string videoName_;
    std::string lastProgress_;
    std::string currentStreamLink_;
    std::string pendingLocation_;  // plays once the stopped video has ended
    std::string pendingTitle_;
    std::string resumePlaylist_;  // the playlist the video came from, or empty
    double lastPosition_ = -1;    // seconds; negative until the video played
    double lastDuration_ = -1;
    bool uiPaused_ = false;
    bool pausedForResume_ = false;
    ResumeWorkaround resumeWorkaround_;  // the audio device is reopened after a pause
    float volumePercent_ = VOLUME_PERCENT_IDLE;
};
