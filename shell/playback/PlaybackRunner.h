// The playback runner: turns a request to watch a link into a running pipeline. The request
// returns at once; resolving the link, opening the stream and playing it run on a play thread of
// the screen's own, so the window stays responsive while a stream opens and Stop ends an opening
// at once. Open failures are told in the user's words; every end (played out, failed, stopped)
// is reported once through PlaybackEnded.
//
// Threads: OpenVideoRequest, Stop, Pause, WithPlayer and Shutdown on the UI thread; the host's
// calls come from the play thread (or, for an opening that Stop ended, from Stop).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Window.h"
#include "stream/PipelineInterfaces.h"

class CPlayer;
class CPlaybackPipeline;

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

// Downloads the resolver address; the stream location, or empty.
using StreamResolver = std::function<std::string(const std::string& resolverAddress)>;

class PlaybackRunner : public IPipelineListener {
  public:
    PlaybackRunner(PlaybackHost& host, Window* fullScreenWindow, Window* videoWindow,
                   StreamResolver resolver);
    // Stops and waits for the play thread.
    virtual ~PlaybackRunner();
    PlaybackRunner(const PlaybackRunner&) = delete;
    PlaybackRunner& operator=(const PlaybackRunner&) = delete;

    // With a player: resumes it and lays the picture out (full screen or not). Otherwise starts a
    // play thread that resolves `resolverAddress` (the page address followed by `link`), labels
    // the provider by `link` and plays the answer. 0.
    int OpenVideoRequest(bool fullScreen, const std::string& link,
                         const std::string& resolverAddress);
    // Ends the opening or the playback. An opening ends at once (its thread finishes on its own).
    void Stop();
    // Pauses or resumes the player; false without one.
    bool Pause(bool pause);
    // Runs `work` with the player while one plays (under the screen's lock; the player stays
    // until it returns). False without a player.
    bool WithPlayer(const std::function<void(CPlayer&)>& work);
    // A request is being opened or played.
    bool Busy() const { return busy_.load(); }
    // A play thread exists (also one that Stop has already let go).
    bool ThreadRunning() const { return threads_.load() > 0; }
    // Stops and waits up to `timeoutMs` for the play thread; false when it is still running.
    bool Shutdown(int timeoutMs);

    // Listener slots: errors during playback end it as the user sees; nothing to do here.
    void OnError(int code, int argument) override;
    void OnNotify(int, int) override {}
    void OnAudioBufferDone(uint32_t) override {}
    int LastError() const { return lastError_.load(); }

  private:
    struct Request {
        std::string link;
        std::string resolverAddress;
        std::atomic<bool> cancelled{false};
        std::atomic<bool> endReported{false};
    };
    void PlayThread(std::shared_ptr<Request> request, std::thread previous);
    void RunRequest(Request& request);
    void ReportEnd(Request& request);

    PlaybackHost& host_;
    Window* fullScreenWindow_;
    Window* videoWindow_;
    StreamResolver resolver_;
    std::mutex mutex_;                       // guards pipeline_ and current_
    CPlaybackPipeline* pipeline_ = nullptr;  // published while its player plays
    std::shared_ptr<Request> current_;
    std::thread thread_;  // UI thread only
    std::atomic<bool> busy_{false};
    std::atomic<int> lastError_{0};
    std::atomic<int> threads_{0};
};
