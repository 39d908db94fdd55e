/*
 * Connects the playback runner to the window. Play requests come from the hand-over settings or
 * from callers of PlayVideo and PlayLocation, and run on a PlaybackRunner for which this screen is
 * the PlaybackHost; its calls from the play thread are posted to the UI thread. While a video
 * plays, GLib timers poll the runner for the seek bar and for stale buffering percentages in the
 * name bar. The last position seen is saved as a playlist resume point when the video ends or the
 * program quits. Pauses from the soft key, a rotation, a sleep or a call hold the picture in the
 * normal window, and resumeWorkaround_ decides whether a resume waits or reopens the audio device.
 */
#include "shell/playback/PlaybackScreen.h"

#include <optional>
#include <utility>

#include "engine/PlaybackSession.h"
#include "engine/VideoRenderer.h"
#include "engine/WaveOutRenderer.h"
#include "net/DeviceQuery.h"
#include "net/PageDownloader.h"
#include "net/ServerList.h"
#include "net/TuningFileLoader.h"
#include "platform/DeviceQuirks.h"
#include "platform/MainWindowMessages.h"
#include "platform/MessageBox.h"
#include "platform/Processes.h"
#include "platform/Thread.h"
#include "platform/Tick.h"
#include "platform/gtk/GtkUiThread.h"
#include "platform/gtk/GtkVideoWindow.h"
#include "platform/gtk/ScreenSaverInhibit.h"
#include "playlists/PlaylistStore.h"
#include "playlists/ResumePoint.h"
#include "settings/SettingsStore.h"
#include "shell/ShellIds.h"
#include "shell/Trace.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/NameBar.h"
#include "shell/menu/LocalPages.h"
#include "shell/menu/PageView.h"
#include "shell/playback/SeekBar.h"
#include "shell/playback/VideoArea.h"
#include "shell/playback/VolumeSteps.h"
#include "shell/process/DirectLocation.h"
#include "shell/process/HandheldServices.h"
#include "shell/process/MenuLauncher.h"

namespace {

// ShutDown gives the play thread this long to end before it goes on without it.
constexpr int kQuitPlaybackWaitMs = 1500;
// How often a percentage in the name bar is checked for standing still.
constexpr guint kProgressCheckMs = 250;
// How often the seek bar follows the video.
constexpr guint kSeekBarUpdateMs = 250;

// A download without a body resolves to an empty location, and unreachable is set only for the
// Unreachable failure, so the user hears about the network rather than a missing video.
ResolvedStream ResolveStream(const Tuning& tuning, const std::string& address) {
    MemoryDownload answer = DownloadToMemoryExplained(tuning, address.c_str());
    return {std::move(answer.body).value_or(std::string()),
            answer.failure == DownloadFailure::Unreachable};
}

}  // namespace

PlaybackScreen::PlaybackScreen(SettingsStore& settings, Tuning& tuning, MainFrame& frame,
                               PageView& pages, HandheldServices& services,
                               std::function<void()> quitAll)
    : settings_(settings),
      frame_(frame),
      pages_(pages),
      services_(services),
      tuning_(tuning),
      quitAll_(std::move(quitAll)),
      powerRequest_({&InhibitScreenSaver, &UninhibitScreenSaver}) {
    // Both menu actions run quitAll_ on the UI thread through PostToUiThread instead of where they
    // are raised.
    launcher_ = std::make_unique<MenuLauncher>(MenuLauncher::Actions{
        [this] { PostToUiThread([this] { quitAll_(); }); },
        [this] { PostToUiThread([this] { quitAll_(); }); },
        {},
    });
    // The resolver reads tuning_ at each call, so the tuning that StartEngine loads applies to
    // every request.
    playback_ = std::make_unique<PlaybackRunner>(
        *this, events_, powerRequest_, tuning_, &frame_.Window(), &videoWindow_,
        [this](const std::string& address) { return ResolveStream(tuning_, address); });
    video_ = std::make_unique<VideoArea>(frame_.PageArea(), GTK_WIDGET(frame_.Toplevel()),
                                         *playback_, videoWindow_, [this] { ToggleFullScreen(); });
    // A drag on the seek bar resets the seek-key sum, so later key presses count from the dragged
    // position.
    seekBar_ = std::make_unique<SeekBar>([this](double seconds) {
        Trace("seek-bar", std::to_string(static_cast<int>(seconds)));
        seekKeys_.Reset();
        playback_->SeekTo(seconds);
    });
    if (NameBar* names = frame_.Names()) names->AttachBeforeVolume(seekBar_->Widget());
    services_.orientation->Watch([this](int width) { OnScreenTurned(width); });
    services_.phone->Watch([this] { OnIncomingCall(); });
    services_.sleep->Watch([this] { OnSystemSleep(); });
}

// The GLib sources hold a raw this; removing them keeps their callbacks from running after the
// screen is gone.
PlaybackScreen::~PlaybackScreen() {
    if (resumeTimer_) g_source_remove(resumeTimer_);
    StopProgressTimer();
    StopSeekBarTimer();
}

void PlaybackScreen::StartEngine(const std::string& installationId) {
    if (QuirksOfDevice(OemInfoString()).reopenAudioOnResume) {
        resumeWorkaround_.KeepForGood();
        // Also after a rebuffering, for every playback.
        playback_->SetReopenAudioOnResume(true);
    }
    LoadTuningConfig(tuning_, installationId);
    SetServerListTuning(tuning_);
    // Each playback allocates its own memory; a device that cannot hold one is told so at once.
    if (!PlaybackSession::Create(tuning_)) {
        ShowMessageBox(kOutOfMemoryText, "Zy");
        quitAll_();
    }
}

void PlaybackScreen::StartMenu(double revealAtMs) { launcher_->Start(revealAtMs); }

int PlaybackScreen::MenuPid() const { return launcher_->MenuPid(); }

bool PlaybackScreen::Busy() const { return playback_->Busy(); }

void PlaybackScreen::ShutDown() {
    // The menu process, when one runs, is asked to quit.
    if (launcher_->MenuPid() > 0) AskProcessToQuit(launcher_->MenuPid());
    // Quitting during a playlist's video keeps its place as Stop does.
    NotePosition();
    // The position was noted just above, before Shutdown stops the player; after Shutdown,
    // Position returns nothing.
    KeepResumePoint();
    playback_->Shutdown(kQuitPlaybackWaitMs);
    UninhibitScreenSaver();
}

// ---- Hand-over between the processes ----------------------------------------------------------

void PlaybackScreen::OnMessage(uint32_t message) {
    switch (message) {
        case WM_RELAUNCH_MENU:
            OnRelaunchMenu();
            break;
        case WM_PLAY_HANDOVER:
            OnPlayHandOver();
            break;
        default:
            break;
    }
}

// Reads the hand-over that the other process left in the settings, then clears it before acting on
// it.
void PlaybackScreen::OnPlayHandOver() {
    const std::string name = settings_.GetPlayName();
    const std::string link = settings_.GetPlayUrl();
    const std::string playlist = settings_.ReadValue(kPlayPlaylistValue);
    const int32_t start = settings_.ReadNumber(kPlayStartValue);
    // Read once: a later hand-over that carries nothing must not replay this video.
    settings_.SetPlayUrl("");
    // Only values that held something are written back empty.
    if (!playlist.empty()) settings_.WriteValue(kPlayPlaylistValue, "");
    if (start > 0) settings_.WriteValue(kPlayStartValue, "");
    // A hand-over without a link brings the menu back.
    if (link.empty()) {
        OnRelaunchMenu();
        return;
    }
    if (IsDirectLocation(link)) {
        PlayLocation(link, name);
        return;
    }
    // A start of 0 or below plays from the beginning.
    PlayVideo(name, link, start > 0 ? start : 0);
    // Set after PlayVideo because StartPlaying clears resumePlaylist_; a direct location is never
    // tied to a playlist.
    resumePlaylist_ = playlist;
}

void PlaybackScreen::ShowHandOver() {
    // While a request runs, the buffering page would cover it, so nothing changes.
    if (playback_->Busy()) return;
    Trace("hand-over-shown");
    ShowBuffering(settings_.GetPlayName());
}

void PlaybackScreen::ShowBuffering(const std::string& title) {
    // The player shows itself where the menu's window stood.
    frame_.ApplyStoredGeometry();
    videoName_ = title;
    frame_.SetStatus(NameBarText{title});
    frame_.SetSoftkeys(BAR_PLAYBACK);
    ::EnsureImage("buff.gif");
    pages_.ShowBufferingPage();
    frame_.Show();
    frame_.Present();
}

// Reached through WM_RELAUNCH_MENU, which PlaybackEnded posts. It saves the resume point before
// resetting the screen, then either starts a location that PlayLocation queued or relaunches the
// menu.
void PlaybackScreen::OnRelaunchMenu() {
    if (resumeTimer_) g_source_remove(resumeTimer_);
    resumeTimer_ = 0;
    StopProgressTimer();
    StopSeekBarTimer();
    KeepResumePoint();
    progressLine_.Reset();
    services_.sleep->SetPlaying(false);
    video_->HideVideo();
    if (frame_.IsFullScreen()) frame_.Window().SetFullScreen(FULL_SCREEN_OFF_FLAGS);
    uiPaused_ = false;
    pausedForResume_ = false;
    resumeWorkaround_.ForgetArmed();
    frame_.SetStatus(NameBarText{});
    frame_.SetSoftkeys(BAR_CHANNELS);
    pages_.ShowBlankPage();
    video_->ReleaseRetiredScreens();
    frame_.EnableMenuItem(CMD_VBOX, pages_.Navigation().VBoxEnabled());
    frame_.StoreGeometry();
    if (!pendingLocation_.empty()) {
        const std::string location = std::exchange(pendingLocation_, {});
        PlayLocation(location, std::exchange(pendingTitle_, {}));
        return;
    }
    launcher_->Start();
}

void PlaybackScreen::OnFirstPicture() {
    // The first picture is decoded: the video draws over black.
    pages_.ShowBlankPage();
    // A first picture that arrives after the request ended leaves the blank page as it is.
    if (playback_->Busy()) video_->ShowVideo();
}

void PlaybackScreen::OnPaused(bool fullScreen) {
    // A full-screen picture gives the task bar back as it pauses; the window moves below it. A
    // pause from this screen has done so already (HoldPausedPicture), and the user may have asked
    // for full screen again since.
    if (fullScreen && frame_.Window().FullScreenRequested() && !uiPaused_)
        ShowTaskBarAndMoveBelowIt(frame_.Window());
}

// ---- Playing ----------------------------------------------------------------------------------

void PlaybackScreen::PlayVideo(const std::string& title, const std::string& link,
                               double startSeconds) {
    // open runs inside StartPlaying while link is still in scope; the resolver address is the
    // PAGE_FLV_PATH page address followed by the link.
    StartPlaying(title, link, [this, &link, startSeconds] {
        playback_->OpenVideoRequest(false, link, PageUrl(PAGE_FLV_PATH) + link, startSeconds);
    });
}

void PlaybackScreen::PlayLocation(const std::string& location, const std::string& title) {
    if (playback_->Busy()) {
        // The playing video ends first (its end is reported as any end is): then this one plays.
        Trace("location-queued", location);
        // OnRelaunchMenu picks these up when the stopped video's end arrives, and plays them
        // instead of the menu.
        pendingLocation_ = location;
        pendingTitle_ = title;
        playback_->Stop();
        return;
    }
    StartPlaying(title.empty() ? LocationTitle(location) : title, location,
                 [this, &location] { playback_->OpenLocationRequest(location); });
}

// All per-video state is reset before open runs, so no pause, progress or seek state carries over
// from the previous video. The window is shown only after the request has started, and watching
// for the first frame and the seek bar timer start last.
void PlaybackScreen::StartPlaying(const std::string& title, const std::string& link,
                                  const std::function<void()>& open) {
    Trace("play-request", link);
    resumePlaylist_.clear();
    // -1 marks that no position was seen, and KeepResumePoint then saves nothing.
    lastPosition_ = -1;
    lastDuration_ = -1;
    seekKeys_.Reset();
    const bool shown = gtk_widget_get_visible(GTK_WIDGET(frame_.Toplevel()));
    // A window already on screen keeps its place; a hidden one takes the stored geometry.
    if (!shown) frame_.ApplyStoredGeometry();
    videoName_ = title;
    frame_.SetStatus(NameBarText{title});
    frame_.SetSoftkeys(BAR_PLAYBACK);
    currentStreamLink_ = link;
    ::EnsureImage("buff.gif");
    pages_.ShowBufferingPage();
    SetThreadPriorityLevel(CurrentThreadId(), tuning_.values.MAINFRAME_THREAD_PRIORITY);
    pausedForResume_ = false;
    uiPaused_ = false;
    resumeWorkaround_.ForgetArmed();
    lastProgress_.clear();
    StopProgressTimer();
    progressLine_.Reset();
    video_->BeginVideo();
    services_.sleep->SetPlaying(true);
    open();
    frame_.Show();
    frame_.Present();
    video_->WatchFirstFrame();
    StartSeekBarTimer();
}

bool PlaybackScreen::HasPlayer() {
    // With empty work, WithPlayer only reports whether a player is published.
    return playback_->WithPlayer([](CPlayer&) {});
}

void PlaybackScreen::ShowProvider(const std::string& label) {
    // The label is copied into the task, which runs later on the UI thread.
    PostToUiThread([this, label] { frame_.SetCaption(label); });
}

void PlaybackScreen::PlaybackOpened() {
    Trace("playback-opened");
    PostToUiThread([this] { video_->CheckLayout(); });
}

void PlaybackScreen::PlaybackEnded() {
    Trace("playback-ended");
    // Posted as a window message, so the menu comes back on the UI thread whichever thread
    // reported the end.
    PostMainWindowMessage(WM_RELAUNCH_MENU);
}

// Until the first picture, progress goes to the buffering page as a script; after it, progress
// goes to the name bar through progressLine_. A report without buffering while the video shows
// puts the name back at once. lastProgress_ only keeps the trace from repeating the same text.
void PlaybackScreen::OnBuffering(const BufferingProgress& progress) {
    // Reports that arrive after the request ended are dropped.
    if (!playback_->Busy()) return;
    const std::string stage = BufferingStageText(progress.stage);
    const int percent = progress.percent;
    if (video_->Shown()) progressLine_.Report(progress, GetTickCountMs());
    if (video_->Shown() && !progress.buffering) {
        ShowNameBarProgress();
        lastProgress_.clear();
        return;
    }
    const std::string text = BufferingProgressText(stage, percent);
    if (text != lastProgress_) {
        lastProgress_ = text;
        Trace("progress", text + (video_->Shown() ? " namebar" : " page"));
    }
    if (!video_->Shown()) {
        pages_.View().RunScript(BufferingProgressScript(stage, percent));
        return;
    }
    // A rebuffer during playback shows in the name bar, as long as its reports keep it current.
    ShowNameBarProgress();
}

void PlaybackScreen::ShowNameBarProgress() {
    // progressLine_ judges from the time whether a reported percentage is still current.
    const auto shown = progressLine_.Shown(GetTickCountMs());
    if (!shown) {
        frame_.SetStatus(NameBarText{
            NameBarName(videoName_, progressLine_.Live(), progressLine_.Reconnecting())});
        StopProgressTimer();
        return;
    }
    if (shown->live)
        frame_.SetStatus(
            NameBarText{LiveProgressLine(BufferingStageText(shown->stage), shown->reconnecting)});
    else
        frame_.SetStatus(NameBarProgress{BufferingStageText(shown->stage), shown->percent});
    // One polling timer at a time. It removes itself once progressLine_ shows nothing and puts the
    // name back, so a percentage that stops being reported does not stay in the bar.
    if (progressTimer_) return;
    progressTimer_ = g_timeout_add(
        kProgressCheckMs,
        [](gpointer self) -> gboolean {
            auto* screen = static_cast<PlaybackScreen*>(self);
            if (screen->progressLine_.Shown(GetTickCountMs())) return G_SOURCE_CONTINUE;
            // Cleared before G_SOURCE_REMOVE ends the source, so StopProgressTimer will not remove
            // a source that is already gone.
            screen->progressTimer_ = 0;
            screen->frame_.SetStatus(
                NameBarText{NameBarName(screen->videoName_, screen->progressLine_.Live(),
                                        screen->progressLine_.Reconnecting())});
            return G_SOURCE_REMOVE;
        },
        this);
}

void PlaybackScreen::StopProgressTimer() {
    if (progressTimer_) g_source_remove(progressTimer_);
    progressTimer_ = 0;
}

void PlaybackScreen::StartSeekBarTimer() {
    // The bar stays hidden until UpdateSeekBar finds a position it can show.
    seekBar_->Hide();
    if (seekBarTimer_) return;
    seekBarTimer_ = g_timeout_add(
        kSeekBarUpdateMs,
        [](gpointer self) -> gboolean {
            static_cast<PlaybackScreen*>(self)->UpdateSeekBar();
            return G_SOURCE_CONTINUE;
        },
        this);
}

void PlaybackScreen::StopSeekBarTimer() {
    if (seekBarTimer_) g_source_remove(seekBarTimer_);
    seekBarTimer_ = 0;
    if (seekBar_) seekBar_->Hide();
}

std::optional<PlayPosition> PlaybackScreen::NotePosition() {
    std::optional<PlayPosition> at = playback_->Position();
    // Before its first picture a video stands nowhere yet (a start position is still pending).
    if (at && !at->live && video_->Shown()) {
        lastPosition_ = at->seconds;
        lastDuration_ = at->duration;
    }
    return at;
}

void PlaybackScreen::UpdateSeekBar() {
    const std::optional<PlayPosition> at = NotePosition();
    // SeekBarShown decides from live and duration; with no playing video the bar hides.
    if (!at || !SeekBarShown(at->live, at->duration)) {
        seekBar_->Hide();
        return;
    }
    if (!seekBar_->Shown()) Trace("seek-bar-shown", std::to_string(static_cast<int>(at->duration)));
    seekBar_->Show(at->seconds, at->duration, at->downloaded);
}

void PlaybackScreen::KeepResumePoint() {
    // resumePlaylist_ is cleared after saving, so the calls from ShutDown and OnRelaunchMenu save
    // at most once per video. A lastPosition_ below 0 means no position was recorded.
    if (resumePlaylist_.empty() || lastPosition_ < 0) return;
    const uint32_t seconds = ResumePointAt(lastPosition_, lastDuration_);
    const PlaylistResult kept =
        PlaylistStore().SetResumePoint(resumePlaylist_, currentStreamLink_, seconds);
    Trace("resume-point",
          std::to_string(seconds) + (kept == PlaylistResult::Ok ? "" : " not kept"));
    resumePlaylist_.clear();
}

bool PlaybackScreen::OnSeekKey(SeekKey key) {
    const std::optional<PlayPosition> at = playback_->Position();
    // Returns false when no seek bar can be shown, so the key is handled elsewhere.
    if (!at || !SeekBarShown(at->live, at->duration)) return false;
    // The keys' targets are added up here: the engine's relative seek starts from the position it
    // reports, which can still be the picture from before a jump in flight.
    const double target =
        seekKeys_.Target(SeekJumpOf(key), at->seconds, at->duration, GetTickCountMs());
    Trace("seek-key", std::to_string(static_cast<int>(target)));
    playback_->SeekTo(target);
    // Redrawn at once rather than at the next 250 ms tick.
    UpdateSeekBar();
    return true;
}

// ---- Controls ---------------------------------------------------------------------------------

void PlaybackScreen::TogglePause() {
    if (!uiPaused_) {
        // The pause time is noted even if Pause fails; labels and flags change only when a player
        // took the pause.
        resumeWorkaround_.NotePause(GetTickCountMs());
        if (playback_->Pause(true)) {
            frame_.SetLeftKeyLabel("Play");
            pausedForResume_ = true;
            uiPaused_ = true;
            HoldPausedPicture();
            Trace("paused");
        }
        return;
    }
    // While a resume waits on its timer, further presses are ignored.
    if (resumeTimer_) return;
    if (const uint32_t waitMs = resumeWorkaround_.WaitBeforeResumeMs(GetTickCountMs())) {
        // The audio device needs a moment after a pause; wait for it without blocking the window.
        resumeTimer_ = g_timeout_add(
            waitMs,
            [](gpointer self) -> gboolean {
                auto* screen = static_cast<PlaybackScreen*>(self);
                // Cleared first, since returning G_SOURCE_REMOVE ends the source.
                screen->resumeTimer_ = 0;
                screen->Resume();
                return G_SOURCE_REMOVE;
            },
            this);
        return;
    }
    Resume();
}

void PlaybackScreen::HoldPausedPicture() {
    // The paused picture goes back into the normal window, with the bars and the volume
    // indicator; it stays on its surface (scaled) until the video resumes.
    video_->HoldLayout(true);
    LeaveFullScreen();
    DrawVolumeIndicator();
}

bool PlaybackScreen::FullScreenShown() {
    // The window's request or the renderer's own state: either one counts as full screen.
    bool fullScreen = frame_.Window().FullScreenRequested();
    playback_->WithPlayer([&](CPlayer& player) {
        if (IVideoRenderer* renderer = player.VideoRenderer())
            fullScreen = fullScreen || renderer->IsFullScreen();
    });
    return fullScreen;
}

void PlaybackScreen::Resume() {
    // Playing goes on in the normal window, whatever the paused picture was switched to.
    video_->HoldLayout(false);
    LeaveFullScreen();
    // Set only by a pause this screen made (key, rotation, sleep, call); only then are the
    // display, the audio and the indicator brought back.
    if (pausedForResume_) {
        pausedForResume_ = false;
        video_->DisplayChange(false);
        if (resumeWorkaround_.TakeReopen()) {
            Trace("audio-reopened");
            playback_->WithPlayer([](CPlayer& player) {
                if (CWaveOutRenderer* audio = player.AudioRenderer()) {
                    audio->Reopen();
                    // The number of volume-down steps follows the player's volume: at 50 percent,
                    // (100 - 50) * 0.04 gives 2 steps. At 80 percent, 0.8 truncates to 0, and at
                    // 100 percent there are none.
                    const int steps = static_cast<int>((100 - player.VolumePercent()) * 0.04f);
                    for (int i = 0; i < steps; ++i) audio->ChangeVolume(false, VOLUME_STEP_PERCENT);
                }
            });
        }
        DrawVolumeIndicator();
    }
    // With a player published, this unpauses it and lays the picture out windowed; the empty link
    // and address are not used then.
    playback_->OpenVideoRequest(false, "", "");
    // A sleep gave the inhibitor back; the playing video holds it again.
    services_.sleep->SetPlaying(true);
    uiPaused_ = false;
    frame_.SetLeftKeyLabel("Pause");
    playback_->WithPlayer([](CPlayer& player) { player.RestorePlaybackPriority(); });
    SetThreadPriorityLevel(CurrentThreadId(), tuning_.values.MAINFRAME_THREAD_PRIORITY);
    Trace("resumed");
}

void PlaybackScreen::StopCommand() {
    Trace("stop");
    // Where it stood as the user stopped it, not where the last look at it found it.
    NotePosition();
    // The end then arrives through PlaybackEnded and OnRelaunchMenu, which saves the resume point
    // from the position just noted.
    playback_->Stop();
    pausedForResume_ = false;
}

void PlaybackScreen::ToggleFullScreen() {
    // The window and the renderer switch together; either one full screen counts as full screen.
    if (FullScreenShown()) {
        LeaveFullScreen();
        return;
    }
    // Entering full screen goes through the renderer only; without a player nothing changes.
    playback_->WithPlayer([](CPlayer& player) {
        if (IVideoRenderer* renderer = player.VideoRenderer()) renderer->SetFullScreen(true);
    });
}

void PlaybackScreen::LeaveFullScreen() {
    // The renderer only lays the picture out again; the window's bars come back here.
    if (!FullScreenShown()) return;
    frame_.Window().SetFullScreen(FULL_SCREEN_OFF_FLAGS);
    playback_->WithPlayer([](CPlayer& player) {
        if (IVideoRenderer* renderer = player.VideoRenderer()) renderer->SetFullScreen(false);
    });
}

bool PlaybackScreen::OnKey(bool press, uint32_t key) {
    // Without a player, keys go to the menu pages; with one, only presses of volume keys are
    // taken.
    if (!HasPlayer()) return pages_.OnKey(press, key);
    const KeyKind kind = ClassifyKey(key);
    if (kind == KeyKind::Other || !press) return false;
    bool changed = false;
    playback_->WithPlayer([&](CPlayer& p) {
        CWaveOutRenderer* audio = p.AudioRenderer();
        if (!audio) return;
        // The audio device and the player's recorded percent move together, and volumePercent_
        // copies the player's value for the indicator.
        audio->ChangeVolume(kind == KeyKind::Up, VOLUME_STEP_PERCENT);
        p.SetVolumePercent(StepVolume(p.VolumePercent(), kind == KeyKind::Up));
        volumePercent_ = p.VolumePercent();
        changed = true;
    });
    if (!changed) return false;
    Trace("volume", std::to_string(static_cast<int>(volumePercent_)));
    // A negative picture index means no picture exists for this level, and the indicator is left
    // as it was.
    if (VolumePictureIndex(volumePercent_) >= 0) DrawVolumeIndicator();
    return true;
}

void PlaybackScreen::OnVolume(float percent) {
    volumePercent_ = percent;
    DrawVolumeIndicator();
}

void PlaybackScreen::DrawVolumeIndicator() {
    NameBar* names = frame_.Names();
    if (!names) return;
    const int picture = VolumePictureIndex(volumePercent_);
    if (picture < 0) return;
    // Traced only when the picture changes, not on every step.
    if (picture != names->VolumePicture()) Trace("volume-picture", std::to_string(picture));
    names->SetVolume(picture, static_cast<int>(volumePercent_));
}

// ---- Interruptions ----------------------------------------------------------------------------

void PlaybackScreen::OnScreenTurned(int width) {
    Trace("rotation", std::to_string(width));
    // A rotation pauses only a playing, unpaused video; a video that is already paused keeps its
    // own resume handling.
    if (pausedForResume_ || uiPaused_ || !HasPlayer()) return;
    resumeWorkaround_.ArmForNextResume();
    pausedForResume_ = true;
    // uiPaused_ is still false here, so TogglePause takes its pause branch.
    TogglePause();
}

void PlaybackScreen::OnSystemSleep() {
    Trace("system-sleep");
    // The sound device does not come back sound from a sleep: the resume after it reopens it.
    if (HasPlayer()) resumeWorkaround_.ArmForNextResume();
    PauseForInterruption();
}

void PlaybackScreen::OnIncomingCall() {
    Trace("incoming-call");
    PauseForInterruption();
}

void PlaybackScreen::PauseForInterruption() {
    // Unlike TogglePause, this never resumes: a second interruption while paused just pauses
    // again.
    resumeWorkaround_.NotePause(GetTickCountMs());
    if (!playback_->Pause(true)) return;
    pausedForResume_ = true;
    uiPaused_ = true;
    frame_.SetLeftKeyLabel("Play");
    HoldPausedPicture();
    Trace("paused");
}
