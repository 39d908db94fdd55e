// qelozy-play: plays one location to its end through the application's own pipeline and player.
//
//   qelozy-play [--audio=device|dummy|disk:FILE] [--video=window|memory|frames:DIR]
//               [--max-frames=N] [--config=FILE] [--size=WxH] [--stats] [--leak-report] LOCATION
//
// SIGINT and SIGTERM act as the Stop command. Exit status: 0 after a normal end (or a stop), 1 when
// the location could not be opened, 2 when an error was reported during playback, 64 for bad usage.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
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
#include "net/NetworkSource.h"
#include "platform/WaveOutDevice.h"
#include "platform/memory/MemoryVideoOutput.h"
#include "stream/TuningConfig.h"

// The build says whether the GTK back-end is linked (QELOZY_GUI).
#if QELOZY_PLAY_HAS_WINDOW
#include "platform/gtk/GtkPlayerWindow.h"
#include "platform/gtk/ScreenSaverInhibit.h"
#endif

namespace {

constexpr int kExitOk = 0;
constexpr int kExitOpenFailed = 1;
constexpr int kExitPlaybackError = 2;
constexpr int kExitUsage = 64;
// The renderer lays the picture out 11 rows above the centre of the screen in the normal window:
// the screen is that much taller on both sides, so the whole picture lands on it.
constexpr int kRendererRowsAboveCentre = 11;

struct Options {
    AudioOutputConfig audio;
    enum class Video { Memory, Frames, Window } video = Video::Memory;
    std::string framesDir;
    uint32_t maxFrames = 0;  // frames written to framesDir; 0: all
    std::string configFile;
    int width = 240;
    int height = 180;
    bool stats = false;
    bool leakReport = false;
    std::string location;
};

void Usage() {
    std::fprintf(stderr,
                 "usage: qelozy-play [--audio=device|dummy|disk:FILE] "
                 "[--video=window|memory|frames:DIR] [--max-frames=N] [--config=FILE] "
                 "[--size=WxH] [--stats] [--leak-report] LOCATION\n");
}

bool StartsWith(const std::string& text, const char* prefix, std::string* rest) {
    const size_t n = std::strlen(prefix);
    if (text.compare(0, n, prefix) != 0) return false;
    *rest = text.substr(n);
    return true;
}

bool ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string value;
        if (StartsWith(arg, "--audio=", &value)) {
            std::string file;
            if (value == "device") {
                options->audio.mode = AudioOutputConfig::Device;
            } else if (value == "dummy") {
                options->audio.mode = AudioOutputConfig::Dummy;
            } else if (StartsWith(value, "disk:", &file) && !file.empty()) {
                options->audio.mode = AudioOutputConfig::Disk;
                options->audio.diskFile = file;
            } else {
                return false;
            }
        } else if (StartsWith(arg, "--video=", &value)) {
            std::string dir;
            if (value == "memory") {
                options->video = Options::Video::Memory;
            } else if (value == "window") {
                options->video = Options::Video::Window;
            } else if (StartsWith(value, "frames:", &dir) && !dir.empty()) {
                options->video = Options::Video::Frames;
                options->framesDir = dir;
            } else {
                return false;
            }
        } else if (StartsWith(arg, "--max-frames=", &value)) {
            char* end = nullptr;
            const unsigned long n = std::strtoul(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || n == 0 || n > UINT32_MAX) return false;
            options->maxFrames = static_cast<uint32_t>(n);
        } else if (StartsWith(arg, "--config=", &value)) {
            options->configFile = value;
        } else if (StartsWith(arg, "--size=", &value)) {
            int w = 0, h = 0;
            char x = 0;
            std::istringstream in(value);
            if (!(in >> w >> x >> h) || x != 'x' || w <= 0 || h <= 0 || w > 4096 || h > 4096)
                return false;
            options->width = w;
            options->height = h;
        } else if (arg == "--stats") {
            options->stats = true;
        } else if (arg == "--leak-report") {
            options->leakReport = true;
        } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
            return false;
        } else if (options->location.empty()) {
            options->location = arg;
        } else {
            return false;
        }
    }
    if (options->location.empty()) return false;
    // A relative path to an existing file is made absolute, which is what the pipeline takes for a
    // local path; any other text goes to the pipeline unchanged.
    if (options->location.find("://") == std::string::npos) {
        if (char* absolute = realpath(options->location.c_str(), nullptr)) {
            options->location = absolute;
            std::free(absolute);
        }
    }
    return true;
}

bool ApplyConfigFile(const std::string& path, Tuning& tuning) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    ApplyTuningText(text.str().c_str(), tuning);
    return true;
}

// Playback errors as the events tell them; the rest is not needed here.
class ToolEvents : public PlayerEvents {
  public:
    void OnError(int code, int /*argument*/) override {
        int expected = 0;
        firstError.compare_exchange_strong(expected, code);
    }
    std::atomic<int> firstError{0};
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
    void TogglePause() {
        std::lock_guard lock(mutex_);
        if (!player_) return;
        paused_ = !paused_;
        player_->Pause(paused_);
    }

  private:
    std::mutex mutex_;
    Playback* playback_ = nullptr;
    CPlayer* player_ = nullptr;
    bool paused_ = false;
    bool stopRequested_ = false;
};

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
                control_.Stop();
            }
        }
    }

    PlayerControl& control_;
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
    int32_t videoCodec = -1, audioCodec = -1, width = 0, height = 0;
    std::optional<double> duration;  // seconds, from the stream's metadata
    bool truncated = false;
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
    c.videoCodec = s.videoCodec.load();
    c.audioCodec = s.audioCodec.load();
    c.width = s.width.load();
    c.height = s.height.load();
    c.truncated = session.stream.buffer.downloadTruncated.load() != 0;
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
    char durationText[32] = "null";
    if (c.duration) std::snprintf(durationText, sizeof durationText, "%.3f", *c.duration);
    std::printf(
        "{\"open\": %d, \"error\": %d, \"audio_packets\": %u, \"video_packets\": %u, "
        "\"video_decoded\": %u, \"video_drawn\": %u, \"audio_blocks\": %u, "
        "\"audio_blocks_done\": %u, \"audio_samples\": %llu, \"max_video_lead_ms\": %s, "
        "\"rebuffers\": %u, \"frames_dropped\": %u, \"wall_ms\": %lld, \"video_codec\": %s, "
        "\"audio_codec\": %s, \"width\": %d, \"height\": %d, \"duration_s\": %s%s}\n",
        openResult, error, c.audioPackets, c.videoPackets, c.videoDecoded, c.videoDrawn,
        c.audioBlocks, c.audioBlocksDone, static_cast<unsigned long long>(c.audioSamples),
        leadText.c_str(), c.rebuffers, c.framesDropped, static_cast<long long>(wallMs),
        QuotedOrNull(VideoCodecShortName(c.videoCodec)).c_str(),
        QuotedOrNull(AudioCodecShortName(c.audioCodec)).c_str(), c.width, c.height, durationText,
        c.truncated ? ", \"truncated\": true" : "");
    std::fflush(stdout);
}

struct RunResult {
    bool outOfMemory = false;
    int openResult = 0;
    int64_t wallMs = 0;
    Counters counters;
};

// Opens the location and plays it to its end on the calling thread.
RunResult OpenAndPlay(const std::string& location, const Tuning& tuning, ToolEvents& events,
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
    result.openResult = playback->Open(location);
    if (result.openResult != 0) {
        std::fprintf(stderr, "qelozy-play: cannot open %s (error %d)\n", location.c_str(),
                     result.openResult);
    } else {
        control.Playing(playback->Player());
        const auto start = std::chrono::steady_clock::now();
        playback->Play();
        // The words of a playback error (the codec that could not play, say) go with its code.
        if (const int error = events.firstError.load(); error != 0) {
            const std::string text = playback->Player()->ErrorText();
            std::fprintf(stderr, "qelozy-play: playback error %d%s%s\n", error,
                         text.empty() ? "" : ": ", text.c_str());
        }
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
RunResult PlayInWindow(const Options& options, const Tuning& tuning, ToolEvents& events,
                       PlayerControl& control) {
    PowerRequest power({&InhibitScreenSaver, &UninhibitScreenSaver});
    RunResult result;
    std::thread worker;
    const int status = RunGtkVideoWindow(
        options.width, options.height,
        [&](Window* fullScreenWindow, Window* videoWindow) {
            worker = std::thread([&, fullScreenWindow, videoWindow] {
                result = OpenAndPlay(options.location, tuning, events, control, fullScreenWindow,
                                     videoWindow, &power);
                QuitGtkVideoWindow();
            });
        },
        [&] { control.Stop(); },
        [&](unsigned key) {
            if (key != ' ') return false;
            control.TogglePause();
            return true;
        });
    if (worker.joinable()) worker.join();
    if (status != 0) result.openResult = -1;
    return result;
}
#endif

int Run(const Options& options) {
    Tuning tuning;
    if (!options.configFile.empty() && !ApplyConfigFile(options.configFile, tuning)) {
        std::fprintf(stderr, "qelozy-play: cannot read %s\n", options.configFile.c_str());
        return kExitUsage;
    }
#if !QELOZY_PLAY_HAS_WINDOW
    if (options.video == Options::Video::Window) {
        std::fprintf(stderr, "qelozy-play: --video=window is not available in this build\n");
        return kExitUsage;
    }
#endif
    SetAudioOutputConfig(options.audio);

    ToolEvents events;
    PlayerControl control;
    RunResult result;
    {
        StopOnSignal signals(control);
        if (options.video == Options::Video::Window) {
#if QELOZY_PLAY_HAS_WINDOW
            result = PlayInWindow(options, tuning, events, control);
#endif
        } else {
            const int margin = kRendererRowsAboveCentre;
            MemoryVideoOutput video(
                options.width, options.height + 2 * margin,
                options.video == Options::Video::Frames ? options.framesDir : std::string(),
                options.maxFrames);
            if (!video.Ok()) {
                std::fprintf(stderr, "qelozy-play: cannot write frames to %s\n",
                             options.framesDir.c_str());
                result.openResult = -1;
            } else {
                video.VideoWindow().SetRect({0, margin, options.width, margin + options.height});
                result = OpenAndPlay(options.location, tuning, events, control,
                                     &video.FullScreenWindow(), &video.VideoWindow(), nullptr);
            }
        }
    }
    if (result.outOfMemory) {
        std::fprintf(stderr, "qelozy-play: out of memory\n");
        return kExitOpenFailed;
    }
    if (options.stats)
        PrintStats(result.openResult, events.firstError.load(), result.wallMs, result.counters);
    if (result.openResult != 0) return kExitOpenFailed;
    return events.firstError.load() != 0 ? kExitPlaybackError : kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        Usage();
        return kExitUsage;
    }
    // A player tool needs no accessibility bridge (the application keeps it): without a session
    // bus it would launch one, with its daemons, for every run. Set before any thread starts.
    if (options.video == Options::Video::Window) setenv("NO_AT_BRIDGE", "1", 0);
    const int exitCode = Run(options);
    if (options.leakReport) std::fputs(TrackedLeakReport().c_str(), stderr);
    return exitCode;
}
