#include "shell/playback/PlaybackScreen.h"

#include "engine/EngineBuffers.h"
#include "engine/PacketRing.h"
#include "engine/Player.h"
#include "engine/PowerRequest.h"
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
#include "settings/SettingsStore.h"
#include "shell/ShellIds.h"
#include "shell/Trace.h"
#include "shell/frame/MainFrame.h"
#include "shell/menu/LocalPages.h"
#include "shell/menu/PageView.h"
#include "shell/playback/VideoArea.h"
#include "shell/playback/VolumeSteps.h"
#include "shell/process/HandheldServices.h"
#include "shell/process/MenuLauncher.h"
#include "stream/StreamBuffer.h"
#include "stream/TuningConfig.h"

namespace {

constexpr int kProgressIntervalMs = 250;
constexpr int kResumeDelayMs = 2000;
constexpr int kQuitPlaybackWaitMs = 1500;

std::string ResolveStream(const std::string& address) {
    return DownloadToMemory(address.c_str()).value_or(std::string());
}

}  // namespace

PlaybackScreen::PlaybackScreen(SettingsStore& settings, MainFrame& frame, PageView& pages,
                               HandheldServices& services, std::function<void()> quitAll)
    : settings_(settings),
      frame_(frame),
      pages_(pages),
      services_(services),
      quitAll_(std::move(quitAll)) {
    launcher_ = std::make_unique<MenuLauncher>(MenuLauncher::Actions{
        [this] { PostToUiThread([this] { quitAll_(); }); },
        [this] { PostToUiThread([this] { quitAll_(); }); },
        {},
    });
    playback_ =
        std::make_unique<PlaybackRunner>(*this, &frame_.Window(), &videoWindow_, &ResolveStream);
    video_ = std::make_unique<VideoArea>(frame_.PageArea(), GTK_WIDGET(frame_.Toplevel()),
                                         *playback_, videoWindow_, [this] { ToggleFullScreen(); });
    services_.orientation->Watch([this](int width) { OnScreenTurned(width); });
    services_.phone->Watch([this] { OnIncomingCall(); });
    // A video must not play on while the device sleeps: it pauses as for a call.
    services_.sleep->Watch([this] { OnIncomingCall(); });
}

PlaybackScreen::~PlaybackScreen() {
    for (guint* timer : {&progressTimer_, &resumeTimer_}) {
        if (*timer) g_source_remove(*timer);
        *timer = 0;
    }
}

void PlaybackScreen::StartEngine(const std::string& installationId) {
    if (QuirksOfDevice(OemInfoString()).reopenAudioOnResume) g_reopenAudioOnResume = true;
    LoadTuningConfig(installationId);
    if (!AllocateEngineBuffers() || !AllocateStreamBuffer()) {
        ShowMessageBox(kOutOfMemoryText, "Zy");
        quitAll_();
    }
    g_packetRingMarker = PACKET_RING_MARKER_STARTUP;
    SetPowerRequestBackend({&InhibitScreenSaver, &UninhibitScreenSaver});
    SetVolumeIndicatorHandler(&PlaybackScreen::RequestVolumeIndicator);
}

void PlaybackScreen::StartMenu(double revealAtMs) { launcher_->Start(revealAtMs); }

int PlaybackScreen::MenuPid() const { return launcher_->MenuPid(); }

bool PlaybackScreen::Busy() const { return playback_->Busy(); }

void PlaybackScreen::ShutDown() {
    if (launcher_->MenuPid() > 0) AskProcessToQuit(launcher_->MenuPid());
    playback_->Shutdown(kQuitPlaybackWaitMs);
    UninhibitScreenSaver();
}

// ---- Hand-over between the processes ----------------------------------------------------------

void PlaybackScreen::OnMessage(uint32_t message) {
    switch (message) {
        case WM_RELAUNCH_MENU:
            OnRelaunchMenu();
            break;
        case WM_SHOW_BLANK_PAGE:
            OnShowBlankPage();
            break;
        case WM_PLAY_HANDOVER:
            OnPlayHandOver();
            break;
        case WM_REDRAW_VOLUME_INDICATOR:
            DrawVolumeIndicator();
            break;
        default:
            break;
    }
}

void PlaybackScreen::OnPlayHandOver() {
    const std::string name = settings_.GetPlayName();
    const std::string link = settings_.GetPlayUrl();
    // Read once: a later hand-over that carries nothing must not replay this video.
    settings_.SetPlayUrl("");
    if (link.empty()) {
        OnRelaunchMenu();
        return;
    }
    PlayVideo(name, link);
}

void PlaybackScreen::OnRelaunchMenu() {
    if (progressTimer_) g_source_remove(progressTimer_);
    progressTimer_ = 0;
    if (resumeTimer_) g_source_remove(resumeTimer_);
    resumeTimer_ = 0;
    services_.sleep->SetPlaying(false);
    video_->HideVideo();
    if (frame_.IsFullScreen()) frame_.Window().SetFullScreen(FULL_SCREEN_OFF_FLAGS);
    uiPaused_ = false;
    pausedForResume_ = false;
    frame_.SetStatus(NameBarText{});
    frame_.SetSoftkeys(BAR_CHANNELS);
    pages_.ShowBlankPage();
    video_->ReleaseRetiredScreens();
    frame_.EnableMenuItem(CMD_VBOX, pages_.Navigation().VBoxEnabled());
    frame_.StoreGeometry();
    launcher_->Start();
}

void PlaybackScreen::OnShowBlankPage() {
    // The first picture is decoded: the video draws over black.
    pages_.ShowBlankPage();
    video_->ShowVideo();
}

// ---- Playing ----------------------------------------------------------------------------------

void PlaybackScreen::PlayVideo(const std::string& title, const std::string& link) {
    Trace("play-request", link);
    // The player shows itself where the menu's window stood.
    frame_.ApplyStoredGeometry();
    videoName_ = title;
    frame_.SetStatus(NameBarText{title});
    frame_.SetSoftkeys(BAR_PLAYBACK);
    currentStreamLink_ = link;
    ::EnsureImage("buff.gif");
    pages_.ShowBufferingPage();
    SetThreadPriorityLevel(CurrentThreadId(), g_tuning.MAINFRAME_THREAD_PRIORITY);
    pausedForResume_ = false;
    uiPaused_ = false;
    lastProgress_.clear();
    video_->BeginVideo();
    services_.sleep->SetPlaying(true);
    playback_->OpenVideoRequest(false, link, PageUrl(PAGE_FLV_PATH) + link);
    if (!progressTimer_)
        progressTimer_ = g_timeout_add(
            kProgressIntervalMs,
            [](gpointer self) -> gboolean {
                static_cast<PlaybackScreen*>(self)->UpdateProgress();
                return G_SOURCE_CONTINUE;
            },
            this);
    frame_.Show();
    frame_.Present();
    video_->WatchFirstFrame();
}

bool PlaybackScreen::HasPlayer() {
    return playback_->WithPlayer([](CPlayer&) {});
}

void PlaybackScreen::ShowProvider(const std::string& label) {
    PostToUiThread([this, label] { frame_.SetCaption(label); });
}

void PlaybackScreen::PlaybackOpened() {
    Trace("playback-opened");
    PostToUiThread([this] { video_->CheckLayout(); });
}

void PlaybackScreen::PlaybackEnded() {
    Trace("playback-ended");
    PostMainWindowMessage(WM_RELAUNCH_MENU);
}

void PlaybackScreen::UpdateProgress() {
    if (!playback_ || !playback_->Busy()) return;
    uint32_t queued = 0;
    int state = PLAYER_STOPPED;
    const bool havePlayer = playback_->WithPlayer([&](CPlayer& player) {
        queued = player.QueuedSamples();
        state = player.State();
    });
    std::string stage;
    int percent = 0;
    if (!havePlayer) {
        stage = "Connecting";
    } else if (g_streamBuffer.downloadState.load() == 0 && g_tuning.INITIAL_PRELOAD > 0) {
        stage = "Loading";
        percent = static_cast<int>(uint64_t{g_streamBuffer.bytesDownloaded.load()} * 100 /
                                   static_cast<uint32_t>(g_tuning.INITIAL_PRELOAD));
    } else {
        stage = "Buffering";
        percent = static_cast<int>(uint64_t{queued} * 100 / PLAYER_QUEUE_TARGET);
    }
    if (video_->Shown() && state != PLAYER_BUFFERING) {
        frame_.SetStatus(NameBarText{videoName_});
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
    // A rebuffer during playback shows in the name bar.
    frame_.SetStatus(NameBarProgress{stage, percent});
}

// ---- Controls ---------------------------------------------------------------------------------

void PlaybackScreen::TogglePause() {
    if (!uiPaused_) {
        if (g_reopenAudioOnResume) pauseTick_ = GetTickCountMs();
        if (playback_->Pause(true)) {
            frame_.SetLeftKeyLabel("Play");
            pausedForResume_ = true;
            uiPaused_ = true;
            Trace("paused");
        }
        return;
    }
    if (resumeTimer_) return;
    const int32_t since = static_cast<int32_t>(GetTickCountMs() - pauseTick_);
    if (g_reopenAudioOnResume && since < kResumeDelayMs) {
        // The audio device needs a moment after a pause; wait for it without blocking the window.
        resumeTimer_ = g_timeout_add(
            kResumeDelayMs - since,
            [](gpointer self) -> gboolean {
                auto* screen = static_cast<PlaybackScreen*>(self);
                screen->resumeTimer_ = 0;
                screen->Resume();
                return G_SOURCE_REMOVE;
            },
            this);
        return;
    }
    Resume();
}

void PlaybackScreen::Resume() {
    if (pausedForResume_) {
        pausedForResume_ = false;
        video_->DisplayChange(false);
        if (g_reopenAudioOnResume) {
            playback_->WithPlayer([](CPlayer& player) {
                if (CWaveOutRenderer* audio = player.AudioRenderer()) {
                    audio->Close();
                    audio->Open(16, AUDIO_OUTPUT_RATE);
                    const int steps = static_cast<int>((100 - g_volumePercent.load()) * 0.04f);
                    for (int i = 0; i < steps; ++i) audio->ChangeVolume(false, VOLUME_STEP_PERCENT);
                }
            });
        }
        DrawVolumeIndicator();
    }
    playback_->OpenVideoRequest(false, "", "");
    uiPaused_ = false;
    frame_.SetLeftKeyLabel("Pause");
    if (g_streamBuffer.playerThread.load())
        SetThreadPriorityLevel(g_streamBuffer.playerThread.load(), g_tuning.PLAYER_PRIORITY);
    SetThreadPriorityLevel(CurrentThreadId(), g_tuning.MAINFRAME_THREAD_PRIORITY);
    Trace("resumed");
}

void PlaybackScreen::StopCommand() {
    Trace("stop");
    playback_->Stop();
    pausedForResume_ = false;
}

void PlaybackScreen::ToggleFullScreen() {
    bool leave = false;
    playback_->WithPlayer([&](CPlayer& player) {
        if (IVideoRenderer* renderer = player.VideoRenderer()) {
            if (renderer->IsFullScreen())
                leave = true;
            else
                renderer->SetFullScreen(true);
        }
    });
    if (leave) LeaveFullScreen();
}

void PlaybackScreen::LeaveFullScreen() {
    // The renderer only lays the picture out again; the window's bars come back here.
    playback_->WithPlayer([this](CPlayer& player) {
        IVideoRenderer* renderer = player.VideoRenderer();
        if (!renderer || !renderer->IsFullScreen()) return;
        frame_.Window().SetFullScreen(FULL_SCREEN_OFF_FLAGS);
        renderer->SetFullScreen(false);
    });
}

bool PlaybackScreen::OnKey(bool press, uint32_t key) {
    if (!HasPlayer()) return pages_.OnKey(press, key);
    const KeyKind kind = ClassifyKey(key);
    if (kind == KeyKind::Other || !press) return false;
    bool changed = false;
    playback_->WithPlayer([&](CPlayer& p) {
        CWaveOutRenderer* audio = p.AudioRenderer();
        if (!audio) return;
        audio->ChangeVolume(kind == KeyKind::Up, VOLUME_STEP_PERCENT);
        g_volumePercent = StepVolume(g_volumePercent.load(), kind == KeyKind::Up);
        changed = true;
    });
    if (!changed) return false;
    Trace("volume", std::to_string(static_cast<int>(g_volumePercent.load())));
    if (VolumePictureIndex(g_volumePercent.load()) >= 0) DrawVolumeIndicator();
    return true;
}

void PlaybackScreen::RequestVolumeIndicator() { PostMainWindowMessage(WM_REDRAW_VOLUME_INDICATOR); }

void PlaybackScreen::DrawVolumeIndicator() {
    NameBar* names = frame_.Names();
    if (!names) return;
    const int picture = VolumePictureIndex(g_volumePercent.load());
    if (picture < 0) return;
    if (picture != names->VolumePicture()) Trace("volume-picture", std::to_string(picture));
    names->SetVolumePicture(picture);
}

// ---- Interruptions ----------------------------------------------------------------------------

void PlaybackScreen::OnScreenTurned(int width) {
    Trace("rotation", std::to_string(width));
    if (pausedForResume_ || uiPaused_ || !HasPlayer()) return;
    g_reopenAudioOnResume = true;
    pausedForResume_ = true;
    TogglePause();
}

void PlaybackScreen::OnIncomingCall() {
    if (g_reopenAudioOnResume) pauseTick_ = GetTickCountMs();
    if (!playback_->Pause(true)) return;
    pausedForResume_ = true;
    uiPaused_ = true;
    frame_.SetLeftKeyLabel("Play");
}
