// The playback runner: turns a request to watch a link into a running playback. The request
// returns at once; resolving the link, opening the stream and playing it run on a play thread of
// the screen's own, so the window stays responsive while a stream opens and Stop ends an opening
// at once. Each request plays in a playback of its own (its session made from the tuning in force
// when it starts). Open failures are told in the user's words; every end (played out, failed,
// stopped) is reported once through PlaybackEnded.
//
// Threads: OpenVideoRequest, Stop, Pause, WithPlayer, the settings and Shutdown on the UI thread;
// the host's calls come from the play thread (or, for an opening that Stop ended, from Stop). The
// engine's events go to the PlayerEvents given, on the engine's threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/PlayerEvents.h"
#include "platform/Window.h"
#include "stream/TuningConfig.h"

class CPlayer;
class Playback;
class PowerRequest;

class PlaybackHost {
  public:
    virtual ~PlaybackHost() = default;
    // The provider label of the link, for the window title (play thread).
    virtual void ShowProvider(const std::string& label) = 0;
    // The pipeline is open and its player about to play (play thread).
    virtual void PlaybackOpened() = 0;
    // Playback ended or never started: the menu comes back (play thread or UI thread, once per
    // request).
    virtual void PlaybackEnded() = 0;
};

// What the resolver address gave: the stream location, or empty; `unreachable` when no answer came
// at all (the user is told about the network, not about a removed video).
struct ResolvedStream {
    std::string location;
    bool unreachable = false;
};
// Downloads the resolver address.
using StreamResolver = std::function<ResolvedStream(const std::string& resolverAddress)>;

// Where the playing video is, for the seek bar.
struct PlayPosition {
    double seconds = 0;
    double duration = -1;   // negative while unknown
    double downloaded = 0;  // seconds of the video the download has reached
    bool live = false;
};

class PlaybackRunner {
  public:
    // `tuning` is the tuning in force, copied into each playback as it starts; it, `events` and
    // `power` outlive the runner.
    PlaybackRunner(PlaybackHost& host, PlayerEvents& events, PowerRequest& power,
                   const Tuning& tuning, Window* fullScreenWindow, Window* videoWindow,
                   StreamResolver resolver);
    // Stops and waits for the play thread.
    virtual ~PlaybackRunner();
    PlaybackRunner(const PlaybackRunner&) = delete;
    PlaybackRunner& operator=(const PlaybackRunner&) = delete;

    // With a player: resumes it and lays the picture out (full screen or not). Otherwise starts a
    // play thread that resolves `resolverAddress` (the page address followed by `link`), labels
    // the provider by `link` and plays the answer. 0.
    // `startSeconds` above 0: the new playback starts there.
    int OpenVideoRequest(bool fullScreen, const std::string& link,
                         const std::string& resolverAddress, double startSeconds = 0);
    // Plays `location` (a path or an address: the stream itself) on a play thread without asking
    // any resolver, as OpenVideoRequest does with its answer.
    void OpenLocationRequest(const std::string& location);
    // Ends the opening or the playback. An opening ends at once (its thread finishes on its own).
    void Stop();
    // Pauses or resumes the player; false without one.
    bool Pause(bool pause);
    // Runs `work` with the player while one plays (under the screen's lock; the player stays
    // until it returns). False without a player.
    bool WithPlayer(const std::function<void(CPlayer&)>& work);
    // While a video plays: where it is; nothing otherwise. Cheap (atomics and a lock held briefly).
    std::optional<PlayPosition> Position();
    // Seeks the playing video to `seconds` (quick requests coalesce in the engine). Returns at
    // once; ignored without a playing video.
    void SeekTo(double seconds);
    // Close and reopen the audio device after a pause or a rebuffering, for this playback and the
    // ones after it.
    void SetReopenAudioOnResume(bool reopen);
    // Video frames drawn by the current playback (0 without one).
    uint32_t FramesDrawn();
    // A request is being opened or played.
    bool Busy() const { return busy_.load(); }
    // A play thread exists (also one that Stop has already let go).
    bool ThreadRunning() const { return threads_.load() > 0; }
    // Stops and waits up to `timeoutMs` for the play thread; false when it is still running.
    bool Shutdown(int timeoutMs);

  private:
    struct Request {
        std::string link;
        std::string resolverAddress;
        bool direct = false;  // resolverAddress is the stream's location itself
        double startSeconds = 0;
        std::atomic<bool> cancelled{false};
        std::atomic<bool> endReported{false};
    };
    void StartRequest(std::shared_ptr<Request> request);
    void PlayThread(std::shared_ptr<Request> request, std::thread previous);
    void RunRequest(Request& request);
    void ReportEnd(Request& request);
    // Publishes the request's playback (null: none any more); false when it was cancelled.
    bool Publish(Request& request, Playback* playback);

    PlaybackHost& host_;
    PlayerEvents& events_;
    PowerRequest& power_;
    const Tuning& tuning_;
    Window* fullScreenWindow_;
    Window* videoWindow_;
    StreamResolver resolver_;
    std::atomic<bool> reopenAudioOnResume_{false};
    std::mutex mutex_;              // guards playback_, player_ and current_
    Playback* playback_ = nullptr;  // published from its creation to its destruction
    CPlayer* player_ = nullptr;     // published while it plays
    std::shared_ptr<Request> current_;
    std::thread thread_;  // UI thread only
    std::atomic<bool> busy_{false};
    std::atomic<int> threads_{0};
};
