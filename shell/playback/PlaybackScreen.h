// The player process's playback screen: a request to watch a link becomes a playing video over the
// page view (VideoArea), with the buffering page and its progress until the first picture, the
// video's name and the volume indicator in the name bar, the Pause/Play and Stop soft keys, the
// volume keys, and the full-screen switch. A turn of the screen, an incoming call or the system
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
#include <string>

#include "platform/memory/MemoryWindow.h"
#include "shell/playback/PlaybackRunner.h"

class MainFrame;
class MenuLauncher;
class PageView;
class SettingsStore;
class VideoArea;
struct HandheldServices;

// The engine's request to draw the volume indicator again, posted to the main window: the engine's
// callback carries no object, so the request finds the screen the way the process's messages do.
constexpr uint32_t WM_REDRAW_VOLUME_INDICATOR = 0x8001;

class PlaybackScreen : public PlaybackHost {
  public:
    // The settings, frame, page view and services are the player process's and outlive the
    // screen; the frame has been created. `quitAll` ends both processes (it does not return).
    PlaybackScreen(SettingsStore& settings, MainFrame& frame, PageView& pages,
                   HandheldServices& services, std::function<void()> quitAll);
    ~PlaybackScreen() override;
    PlaybackScreen(const PlaybackScreen&) = delete;
    PlaybackScreen& operator=(const PlaybackScreen&) = delete;

    // Once the splash is over: the engine's buffers and hooks, the tuning of this installation.
    // Without the memory for them both processes end.
    void StartEngine(const std::string& installationId);
    // Starts the menu process (`revealAtMs`: when it may show itself, 0: at once).
    void StartMenu(double revealAtMs);
    // The running menu process, 0 when none.
    int MenuPid() const;
    // A video is being opened or played.
    bool Busy() const;
    // WM_RELAUNCH_MENU, WM_SHOW_BLANK_PAGE, WM_PLAY_HANDOVER, WM_REDRAW_VOLUME_INDICATOR.
    void OnMessage(uint32_t message);

    // The open-video request of the player process.
    void PlayVideo(const std::string& title, const std::string& link);
    void TogglePause();
    void StopCommand();
    void ToggleFullScreen();
    void LeaveFullScreen();
    // A cursor or volume key (KEY_* code): the volume while a video plays, else the page's.
    bool OnKey(bool press, uint32_t key);
    // Quitting: asks the menu process to quit, ends the playback (waiting a little for it) and
    // lets the screen saver go.
    void ShutDown();

    // Playback host (play thread).
    void ShowProvider(const std::string& label) override;
    void PlaybackOpened() override;
    void PlaybackEnded() override;

  private:
    void OnPlayHandOver();
    void OnRelaunchMenu();
    void OnShowBlankPage();
    void Resume();
    bool HasPlayer();
    void UpdateProgress();
    void DrawVolumeIndicator();
    static void RequestVolumeIndicator();
    void OnScreenTurned(int width);
    void OnIncomingCall();

    SettingsStore& settings_;
    MainFrame& frame_;
    PageView& pages_;
    HandheldServices& services_;
    std::function<void()> quitAll_;
    std::unique_ptr<MenuLauncher> launcher_;
    MemoryWindow videoWindow_;
    std::unique_ptr<PlaybackRunner> playback_;
    std::unique_ptr<VideoArea> video_;
    guint progressTimer_ = 0;
    guint resumeTimer_ = 0;
    std::string videoName_;
    std::string lastProgress_;
    std::string currentStreamLink_;
    bool uiPaused_ = false;
    bool pausedForResume_ = false;
    uint32_t pauseTick_ = 0;
};
