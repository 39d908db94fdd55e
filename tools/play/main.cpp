// qelozy-play: plays one location to its end through the application's own pipeline and player.
// The command line is PlayOptions', the exit statuses and failure sentences ExitStatus', the
// window's keys PlayKeys'. SIGINT and SIGTERM act as the Stop command, and the program then ends
// with 128 + the signal's number, as shells expect.
// --start plays from that time on; the window's seek keys are PlayKeys' too.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "base/crtdbg.h"
#include "engine/Playback.h"
#include "engine/PlaybackStats.h"
#include "engine/Player.h"
#include "engine/PowerRequest.h"
#include "engine/VideoRenderer.h"
#include "engine/WaveOutRenderer.h"
#include "net/NetworkSource.h"
#include "platform/WaveOutDevice.h"
#include "platform/memory/MemoryVideoOutput.h"
#include "stream/TuningConfig.h"
#include "tools/play/ExitStatus.h"
#include "tools/play/PlayKeys.h"
#include "tools/play/PlayOptions.h"

// The build says whether the GTK back-end is linked (QELOZY_GUI).
#if QELOZY_PLAY_HAS_WINDOW
#include "platform/gtk/GtkPlayerWindow.h"
#include "platform/gtk/ScreenSaverInhibit.h"
#endif

namespace {

// The renderer lays the picture out 11 rows above the centre of the screen in the normal window:
// the screen is that much taller on both sides, so the whole picture lands on it.
constexpr int kRendererRowsAboveCentre = 11;
constexpr int kVolumeStepPercent = 10;
constexpr auto kStatusLinePeriod = std::chrono::milliseconds(500);

bool ApplyConfigFile(const std::string& path, Tuning& tuning) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    ApplyTuningText(text.str().c_str(), tuning);
    return true;
}

// Playback errors, and what the terminal's status line shows, as the events tell them.
class ToolEvents : public PlayerEvents {
  public:
    void OnError(int code, int /*argument*/) override {
        int expected = 0;
        firstError.compare_exchange_strong(expected, code);
    }
    void OnBufferingProgress(const BufferingProgress& progress) override {
        bufferingPercent.store(progress.buffering ? std::clamp(progress.percent, 0, 100) : -1);
    }
    void OnAudioBufferDone(uint32_t timestamp) override { positionMs.store(timestamp); }
    std::atomic<int> firstError{0};
    std::atomic<int> bufferingPercent{-1};  // -1: not buffering
    std::atomic<uint32_t> positionMs{0};    // time stamp of the last sound heard
};

// The playback as the other threads may reach it: stop requests from its creation to its
// destruction, pause requests while its player plays; ignored outside.
class PlayerControl {
  public:
    // A stop asked for before the playback was attached ends its opening at once.
    void Attach(Playback* playback) {
        std::lock_guard lock(mutex_);
        playback_ = playback;
        player_ = nullptr;
        paused_ = false;
        if (playback_ && stopRequested_) playback_->RequestStop();
    }
    // The playback opened: its player plays from now on. A stop asked for before stops it.
    void Playing(CPlayer* player) {
        std::lock_guard lock(mutex_);
        player_ = player;
        if (player_ && stopRequested_) player_->Stop();
    }
    void Detach() {
        std::lock_guard lock(mutex_);
        playback_ = nullptr;
        player_ = nullptr;
    }
    void Stop() {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
        // An opening source watches the playback's stop token, as the playback screen raises it.
        if (playback_) playback_->RequestStop();
        if (player_) player_->Stop();
    }
    // Seeks while the player plays: by `deltaSeconds`, or to the start.
    void SeekBy(double deltaSeconds) {
        std::lock_guard lock(mutex_);
        if (playback_ && player_) playback_->SeekBy(deltaSeconds);
    }
    void SeekToStart() {
        std::lock_guard lock(mutex_);
        if (playback_ && player_) playback_->Seek(0);
    }
    void TogglePause() {
        std::lock_guard lock(mutex_);
        if (!player_) return;
        paused_ = !paused_;
        player_->Pause(paused_);
    }
    // The window and the renderer switch together. The renderer only ever enters full screen on
    // the window: leaving it, the window is switched back here.
    void ToggleFullScreen(Window* fullScreenWindow) {
        std::lock_guard lock(mutex_);
        IVideoRenderer* renderer = player_ ? player_->VideoRenderer() : nullptr;
        if (!renderer) return;
        if (!renderer->IsFullScreen()) {
            renderer->SetFullScreen(true);
            return;
        }
        if (fullScreenWindow) fullScreenWindow->SetFullScreen(FULL_SCREEN_OFF_FLAGS);
        renderer->SetFullScreen(false);
    }
    // A step up or down; unmutes first, from the level the mute kept.
    void StepVolume(bool up) {
        std::lock_guard lock(mutex_);
        CWaveOutRenderer* audio = player_ ? player_->AudioRenderer() : nullptr;
        if (!audio) return;
        if (mutedPercent_ >= 0) {
            audio->ChangeVolume(true, mutedPercent_);
            mutedPercent_ = -1;
        }
        audio->ChangeVolume(up, kVolumeStepPercent);
    }
    void ToggleMute() {
        std::lock_guard lock(mutex_);
        CWaveOutRenderer* audio = player_ ? player_->AudioRenderer() : nullptr;
        if (!audio) return;
        if (mutedPercent_ >= 0) {
            audio->ChangeVolume(true, mutedPercent_);
            mutedPercent_ = -1;
        } else {
            // Stepping 0 reads the level without moving it.
            mutedPercent_ = audio->ChangeVolume(true, 0);
            audio->ChangeVolume(false, 100);
        }
    }

  private:
    std::mutex mutex_;
    Playback* playback_ = nullptr;
    CPlayer* player_ = nullptr;
    bool paused_ = false;
    bool stopRequested_ = false;
    int mutedPercent_ = -1;  // the level before the mute; -1: not muted
};

#if QELOZY_PLAY_HAS_WINDOW
// Carries out a key of the window; false for a key that is not ours.
bool HandleKey(PlayerControl& control, Window* fullScreenWindow, unsigned keyValue) {
    switch (ActionForKey(keyValue)) {
        case PlayKeyAction::TogglePause:
            control.TogglePause();
            return true;
        case PlayKeyAction::Quit:
            control.Stop();
            return true;
        case PlayKeyAction::ToggleFullScreen:
            control.ToggleFullScreen(fullScreenWindow);
            return true;
        case PlayKeyAction::VolumeDown:
            control.StepVolume(false);
            return true;
        case PlayKeyAction::VolumeUp:
            control.StepVolume(true);
            return true;
        case PlayKeyAction::ToggleMute:
            control.ToggleMute();
            return true;
        case PlayKeyAction::SeekBack10:
            control.SeekBy(-10);
            return true;
        case PlayKeyAction::SeekForward10:
            control.SeekBy(10);
            return true;
        case PlayKeyAction::SeekBack60:
            control.SeekBy(-60);
            return true;
        case PlayKeyAction::SeekForward60:
            control.SeekBy(60);
            return true;
        case PlayKeyAction::SeekToStart:
            control.SeekToStart();
            return true;
        case PlayKeyAction::None:
            return false;
    }
    return false;
}
#endif

// Turns SIGINT/SIGTERM into the Stop command, given from an ordinary thread.
class StopOnSignal {
  public:
    // Must run before any other thread exists so that every thread inherits the blocked mask.
    explicit StopOnSignal(PlayerControl& control) : control_(control) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        signalFd_ = signalfd(-1, &set, SFD_CLOEXEC);
        wakeFd_ = eventfd(0, EFD_CLOEXEC);
        if (signalFd_ >= 0 && wakeFd_ >= 0) thread_ = std::thread([this] { Watch(); });
    }
    // The first signal that stopped playback, 0 if none.
    int Signal() const { return signal_.load(); }
    ~StopOnSignal() {
        if (thread_.joinable()) {
            const uint64_t one = 1;
            (void)!write(wakeFd_, &one, sizeof(one));
            thread_.join();
        }
        if (signalFd_ >= 0) close(signalFd_);
        if (wakeFd_ >= 0) close(wakeFd_);
    }

  private:
    void Watch() {
        pollfd fds[2] = {{signalFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        while (poll(fds, 2, -1) >= 0 || errno == EINTR) {
            if (fds[1].revents) return;
            signalfd_siginfo info;
            if (fds[0].revents && read(signalFd_, &info, sizeof(info)) > 0) {
                int none = 0;
                signal_.compare_exchange_strong(none, static_cast<int>(info.ssi_signo));
                control_.Stop();
            }
        }
    }

    PlayerControl& control_;
    std::atomic<int> signal_{0};
    int signalFd_ = -1;
    int wakeFd_ = -1;
    std::thread thread_;
};

// The counters of a playback, taken before its session goes.
struct Counters {
    uint32_t audioPackets = 0, videoPackets = 0, videoDecoded = 0, videoDrawn = 0;
    uint32_t audioBlocks = 0, audioBlocksDone = 0, rebuffers = 0, framesDropped = 0;
    uint64_t audioSamples = 0;
    int32_t maxVideoLeadMs = INT32_MIN;
    int32_t liveDelayMedianMs = -1, liveDelayMaxMs = -1;
    uint32_t reconnects = 0;
    bool liveEnded = false;  // the reconnect window passed without the stream coming back
    int32_t videoCodec = -1, audioCodec = -1, width = 0, height = 0;
    int64_t firstPictureMs = -1, firstPicturePts = -1, firstSoundPts = -1;
    std::optional<double> duration;  // seconds, from the stream's metadata
    bool truncated = false;
    bool live = false;
    bool metadataIndex = false;
};

Counters TakeCounters(PlaybackSession& session) {
    const PlaybackStats& s = session.stats;
    Counters c;
    c.audioPackets = s.audioPackets.load();
    c.videoPackets = s.videoPackets.load();
    c.videoDecoded = s.videoDecoded.load();
    c.videoDrawn = s.videoDrawn.load();
    c.audioBlocks = s.audioBlocks.load();
    c.audioBlocksDone = s.audioBlocksDone.load();
    c.rebuffers = s.rebuffers.load();
    c.framesDropped = s.framesDropped.load();
    c.audioSamples = s.audioSamples.load();
    c.maxVideoLeadMs = s.maxVideoLeadMs.load();
    c.liveDelayMedianMs = s.liveDelayMedianMs.load();
    c.liveDelayMaxMs = s.liveDelayMaxMs.load();
    c.reconnects = session.stream.buffer.reconnects.load();
    c.liveEnded = session.stream.buffer.liveLink.load() == LIVE_LINK_ENDED;
    c.videoCodec = s.videoCodec.load();
    c.audioCodec = s.audioCodec.load();
    c.width = s.width.load();
    c.height = s.height.load();
    c.firstPictureMs = s.firstPictureMs.load();
    c.firstPicturePts = s.firstPicturePts.load();
    c.firstSoundPts = s.firstSoundPts.load();
    c.metadataIndex = s.metadataIndex.load();
    c.truncated = session.stream.buffer.downloadTruncated.load() != 0;
    c.live = session.stream.buffer.liveStream.load() != 0;
    if (const std::optional<FlvMetadata> metadata = session.stream.Metadata())
        c.duration = metadata->duration;
    return c;
}

// A JSON string of the name, or null.
std::string QuotedOrNull(const char* name) {
    return name ? "\"" + std::string(name) + "\"" : "null";
}

void PrintStats(int openResult, int error, int64_t wallMs, const Counters& c) {
    std::string leadText =
        c.maxVideoLeadMs == INT32_MIN ? "null" : std::to_string(c.maxVideoLeadMs);
    // A live stream's delay after its first seconds of play; null when none was measured.
    char liveDelayText[64] = "null";
    if (c.liveDelayMaxMs >= 0)
        std::snprintf(liveDelayText, sizeof liveDelayText, "{\"median\": %d, \"max\": %d}",
                      c.liveDelayMedianMs, c.liveDelayMaxMs);
    char durationText[32] = "null";
    if (c.duration) std::snprintf(durationText, sizeof durationText, "%.3f", *c.duration);
    std::printf(
        "{\"open\": %d, \"error\": %d, \"audio_packets\": %u, \"video_packets\": %u, "
        "\"video_decoded\": %u, \"video_drawn\": %u, \"audio_blocks\": %u, "
        "\"audio_blocks_done\": %u, \"audio_samples\": %llu, \"max_video_lead_ms\": %s, "
        "\"rebuffers\": %u, \"frames_dropped\": %u, \"wall_ms\": %lld, \"video_codec\": %s, "
        "\"audio_codec\": %s, \"width\": %d, \"height\": %d, \"live\": %s, "
        "\"live_delay_ms\": %s, \"reconnects\": %u, "
        "\"first_picture_ms\": %lld, \"start_position_ms\": %lld, \"first_sound_ms\": %lld, "
        "\"duration_s\": %s, \"metadata_index\": %s%s}\n",
        openResult, error, c.audioPackets, c.videoPackets, c.videoDecoded, c.videoDrawn,
        c.audioBlocks, c.audioBlocksDone, static_cast<unsigned long long>(c.audioSamples),
        leadText.c_str(), c.rebuffers, c.framesDropped, static_cast<long long>(wallMs),
        QuotedOrNull(VideoCodecShortName(c.videoCodec)).c_str(),
        QuotedOrNull(AudioCodecShortName(c.audioCodec)).c_str(), c.width, c.height,
        c.live ? "true" : "false", liveDelayText, c.reconnects,
        static_cast<long long>(c.firstPictureMs), static_cast<long long>(c.firstPicturePts),
        static_cast<long long>(c.firstSoundPts), durationText, c.metadataIndex ? "true" : "false",
        c.truncated ? ", \"truncated\": true" : "");
    std::fflush(stdout);
}

struct RunResult {
    bool outOfMemory = false;
    bool outputFailed = false;  // no window or frames folder: nothing was opened
    int openResult = 0;
    int64_t wallMs = 0;
    Counters counters;
    FailureDetail detail;
};

// One line on the terminal while a video plays, redrawn in place: position, how much of the stream
// has been read, buffering, dropped frames. Ends its line when it stops.
class StatusLine {
  public:
    StatusLine(PlaybackSession& session, ToolEvents& events) : session_(session), events_(events) {
        thread_ = std::thread([this] { Run(); });
    }
    ~StatusLine() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
        std::fputs("\n", stderr);
    }

  private:
    void Run() {
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, kStatusLinePeriod, [this] { return done_; })) Draw();
        Draw();
    }
    void Draw() {
        const uint32_t ms = events_.positionMs.load();
        const uint64_t length = session_.stream.buffer.streamLength.load();
        const uint64_t read = session_.stream.buffer.parserPosition.load();
        const int readPercent =
            length ? static_cast<int>(std::min<uint64_t>(100, read * 100 / length)) : 0;
        const int buffering = events_.bufferingPercent.load();
        char line[160];
        std::snprintf(line, sizeof line, "\r%u:%02u:%02u  read %3d%%  %s%3d%%  dropped %u   ",
                      ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, readPercent,
                      buffering >= 0 ? "buffering " : "buffer ", buffering >= 0 ? buffering : 100,
                      session_.stats.framesDropped.load());
        std::fputs(line, stderr);
        std::fflush(stderr);
    }

    PlaybackSession& session_;
    ToolEvents& events_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

// Opens the location and plays it to its end on the calling thread.
RunResult OpenAndPlay(const PlayOptions& options, const Tuning& tuning, ToolEvents& events,
                      PlayerControl& control, Window* fullScreenWindow, Window* videoWindow,
                      PowerRequest* powerRequest) {
    RunResult result;
    PlaybackSetup setup;
    setup.events = &events;
    setup.fullScreenWindow = fullScreenWindow;
    setup.videoWindow = videoWindow;
    setup.makeNetworkSource = &MakeNetworkSource;
    setup.powerRequest = powerRequest;
    const std::unique_ptr<Playback> playback = Playback::Create(tuning, setup);
    if (!playback) {
        result.outOfMemory = true;
        return result;
    }
    control.Attach(playback.get());
    result.openResult = playback->Open(options.pipelineLocation);
    result.detail.answerStatus = playback->Session().stream.buffer.answerStatus.load();
    if (result.openResult == 1) result.detail.cause = LocalOpenCause(options.pipelineLocation);
    if (result.openResult == 0) {
        if (options.startSeconds >= 0) playback->Seek(options.startSeconds);
        control.Playing(playback->Player());
        const auto start = std::chrono::steady_clock::now();
        {
            // Only a person at a terminal reads it; --stats output stays machine-readable.
            std::optional<StatusLine> status;
            if (!options.stats && isatty(STDERR_FILENO))
                status.emplace(playback->Session(), events);
            playback->Play();
        }
        // The words of a playback error (the codec that could not play, say) go with its code.
        if (events.firstError.load() != 0)
            result.detail.engineText = playback->Player()->ErrorText();
        result.wallMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
    }
    control.Detach();
    // The audio device's last completion is counted by the time its device is closed.
    playback->Close();
    result.counters = TakeCounters(playback->Session());
    return result;
}

#if QELOZY_PLAY_HAS_WINDOW
RunResult PlayInWindow(const PlayOptions& options, const Tuning& tuning, ToolEvents& events,
                       PlayerControl& control) {
    PowerRequest power({&InhibitScreenSaver, &UninhibitScreenSaver});
    RunResult result;
    std::thread worker;
    // Set before the loop runs, on the loop's thread, which is where keys arrive.
    Window* window = nullptr;
    const int status = RunGtkVideoWindow(
        options.width, options.height,
        [&](Window* fullScreenWindow, Window* videoWindow) {
            window = fullScreenWindow;
            worker = std::thread([&, fullScreenWindow, videoWindow] {
                result = OpenAndPlay(options, tuning, events, control, fullScreenWindow,
                                     videoWindow, &power);
                QuitGtkVideoWindow();
            });
        },
        [&] { control.Stop(); }, [&](unsigned key) { return HandleKey(control, window, key); });
    if (worker.joinable()) worker.join();
    if (status != 0) result.outputFailed = true;
    return result;
}
#endif

void Fail(const std::string& sentence) {
    std::fprintf(stderr, "qelozy-play: %s\n", sentence.c_str());
}

int Run(const PlayOptions& options) {
    Tuning tuning;
    if (!options.configFile.empty() && !ApplyConfigFile(options.configFile, tuning)) {
        Fail("cannot read " + options.configFile);
        return PLAY_EXIT_USAGE;
    }
#if !QELOZY_PLAY_HAS_WINDOW
    if (options.video == PlayOptions::Video::Window) {
        Fail("--video=window is not available in this build");
        return PLAY_EXIT_USAGE;
    }
#endif
    SetAudioOutputConfig(options.audio);

    ToolEvents events;
    PlayerControl control;
    RunResult result;
    int signal = 0;
    {
        StopOnSignal signals(control);
        if (options.video == PlayOptions::Video::Window) {
#if QELOZY_PLAY_HAS_WINDOW
            result = PlayInWindow(options, tuning, events, control);
            if (result.outputFailed) Fail("cannot open a window (no display?)");
#endif
        } else {
            const int margin = kRendererRowsAboveCentre;
            MemoryVideoOutput video(
                options.width, options.height + 2 * margin,
                options.video == PlayOptions::Video::Frames ? options.framesDir : std::string(),
                options.maxFrames);
            if (!video.Ok()) {
                Fail("cannot write frames to " + options.framesDir);
                result.outputFailed = true;
            } else {
                video.VideoWindow().SetRect({0, margin, options.width, margin + options.height});
                result = OpenAndPlay(options, tuning, events, control, &video.FullScreenWindow(),
                                     &video.VideoWindow(), nullptr);
            }
        }
        signal = signals.Signal();
    }
    if (result.outOfMemory) {
        Fail("out of memory");
        return PLAY_EXIT_CANNOT_PLAY;
    }
    if (result.outputFailed) return PLAY_EXIT_CANNOT_PLAY;
    const int error = result.openResult != 0 ? result.openResult : events.firstError.load();
    // The end of a live stream is told as the application tells it; it is no failure. (The stats
    // stay the last line.)
    if (error == 0 && signal == 0 && result.counters.liveEnded)
        std::fprintf(stderr, "The live stream has ended.\n");
    if (options.stats)
        PrintStats(result.openResult, events.firstError.load(), result.wallMs, result.counters);
    // A stop by a signal may fail the opening it ended: that is no failure of the location.
    if (signal != 0) return ExitForSignal(signal);
    if (error != 0) Fail(FailureSentence(options.location, error, result.detail));
    return ExitForError(error);
}

}  // namespace

int main(int argc, char** argv) {
    PlayOptions options;
    const ParsedCommandLine parsed = ParsePlayCommandLine(argc, argv, &options);
    switch (parsed.action) {
        case ParsedCommandLine::Action::Help:
            std::fputs(PlayUsage(), stdout);
            return PLAY_EXIT_OK;
        case ParsedCommandLine::Action::Version:
            std::printf("qelozy-play %s\n", QELOZY_VERSION);
            return PLAY_EXIT_OK;
        case ParsedCommandLine::Action::Bad:
            std::fprintf(stderr,
                         "qelozy-play: %s\nTry 'qelozy-play --help' for more information.\n",
                         parsed.problem.c_str());
            return PLAY_EXIT_USAGE;
        case ParsedCommandLine::Action::Play:
            break;
    }
    // A player tool needs no accessibility bridge (the application keeps it): without a session
    // bus it would launch one, with its daemons, for every run. Set before any thread starts.
    if (options.video == PlayOptions::Video::Window) setenv("NO_AT_BRIDGE", "1", 0);
    const int exitCode = Run(options);
    if (options.leakReport) std::fputs(TrackedLeakReport().c_str(), stderr);
    return exitCode;
}
