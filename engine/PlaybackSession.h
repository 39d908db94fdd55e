// Everything one playback needs, in one place: the stream part shared with the network source
// (ring, stop token, tuning copy), the packet ring, the engine's work buffers, the counters, and
// what the application sets for a playback. One session per video, made before the pipeline
// opens and released after it was destroyed; passed by reference to the pipeline and the player.
//
// Threads: made and allocated on one thread; then the fields are shared as their own types say
// (stream: StreamSession; packets and buffers: playback thread; stats: atomics). The settings
// below may change on any thread.
#pragma once

#include <atomic>
#include <memory>

#include "engine/EngineBuffers.h"
#include "engine/PacketRing.h"
#include "engine/PlaybackStats.h"
#include "engine/SeekPoints.h"
#include "stream/StreamSession.h"

class PowerRequest;

class PlaybackSession {
  public:
    // A session for `tuning` (copied) with all its memory: the stream ring, the packet ring and
    // the work buffers. Null when any of it could not be had.
    static std::unique_ptr<PlaybackSession> Create(const Tuning& tuning);

    // A session without memory yet (Allocate gives it).
    explicit PlaybackSession(const Tuning& tuning) : stream(tuning) {}
    PlaybackSession(const PlaybackSession&) = delete;
    PlaybackSession& operator=(const PlaybackSession&) = delete;

    // False when any allocation failed.
    bool Allocate();
    const TuningConfig& Values() const { return stream.tuning.values; }

    StreamSession stream;
    PacketRing packets;
    EngineBuffers buffers;
    PlaybackStats stats;
    // Where the playback can jump to, and the stream's duration.
    SeekPoints seekPoints;

    // Close and reopen the audio device after a pause or a rebuffering (a device that needs it).
    std::atomic<bool> reopenAudioOnResume{false};
    // Keeps the display awake while the video plays; not owned, outlives the session. Set before
    // Play; null: nothing to keep awake.
    PowerRequest* powerRequest = nullptr;
};
