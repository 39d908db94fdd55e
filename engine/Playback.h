// One video from its location to its end, the way the application and its tools play it: a
// session made for it (with a copy of the tuning in force), the pipeline opened on the location,
// played on the calling thread, and everything released in order (pipeline, then session).
//
// Threads: Create, Open, Play and the destructor on one thread (the play thread). RequestStop on
// any thread while the playback exists; the player, once Open succeeded, as CPlayer says.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "engine/FileSeekIndexer.h"
#include "engine/PlaybackPipeline.h"
#include "engine/PlaybackSession.h"
#include "engine/PlayerEvents.h"
#include "platform/Window.h"
#include "stream/TuningConfig.h"

class PowerRequest;

// What a playback is played with; nothing here is owned, and all of it outlives the playback.
struct PlaybackSetup {
    PlayerEvents* events = nullptr;  // null: nobody is told
    Window* fullScreenWindow = nullptr;
    Window* videoWindow = nullptr;
    CPlaybackPipeline::NetworkSourceMaker makeNetworkSource = nullptr;  // null: no network
    PowerRequest* powerRequest = nullptr;  // null: nothing keeps the display awake
};

class Playback {
  public:
    // A playback with its session; null when the session's memory could not be had.
    static std::unique_ptr<Playback> Create(const Tuning& tuning, const PlaybackSetup& setup);
    // Destroys the pipeline (player, source, demultiplexer), then the session.
    ~Playback();
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    // Opens `location`; on success the picture is laid out in the video window (not full
    // screen). 0, a PlayerError, or the source's own result.
    int Open(const std::string& location);
    // Plays the opened video to its end (or a stop) on the calling thread.
    void Play();
    // Destroys the pipeline: the devices are closed and no thread of the playback runs any more,
    // so the session's counters are final. The destructor does it too.
    void Close();
    // Raises the session's stop token: an opening gives up, the download and the reads end, and
    // the player stops at its next step.
    void RequestStop();

    // Seeking, for a seek bar and keys. Any thread once Open succeeded (ignored before): jumps to
    // `seconds` of the video (clamped to it), or by `deltaSeconds` from where it is (or from the
    // target of a seek still pending, so that quick presses add up). Quick successive seeks
    // coalesce: only the last target is fetched. Paused playback stays paused and shows the
    // picture at the target. A seek before Play makes playback start there.
    void Seek(double seconds);
    void SeekBy(double deltaSeconds);
    // Any thread: the time of the picture shown (or of the pending target), seconds; 0 before
    // Open.
    double PositionSeconds() const;
    // Any thread: the video's duration in seconds, or a negative value while unknown (a seek bar
    // stays hidden then). A local file's duration is known shortly after the first call.
    double DurationSeconds() const;

    // The player after a successful Open, else null.
    CPlayer* Player() const;
    PlaybackSession& Session() { return *session_; }

  private:
    Playback(std::unique_ptr<PlaybackSession> session, const PlaybackSetup& setup);
    void SetSeekablePlayer(CPlayer* player);
    void StartIndexingLocked() const;

    std::unique_ptr<PlaybackSession> session_;
    // Declared after the session: destroyed before it.
    std::unique_ptr<CPlaybackPipeline> pipeline_;
    // Indexes a local file's key frames once seeking is first used; stopped before the pipeline
    // goes. Started under the seek lock (from whichever thread seeks first).
    mutable FileSeekIndexer indexer_;
    std::string indexPath_;  // the local file of the playback; empty for a stream
    mutable bool indexStarted_ = false;
    // The player seeks go to; the lock keeps it alive while a seek reaches it from another thread.
    mutable std::mutex seekLock_;
    CPlayer* seekablePlayer_ = nullptr;
    bool opened_ = false;
};
