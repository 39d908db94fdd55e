// When playback that jumped into a stream may start: as soon as the queue holds a key frame to
// decode from and SEEK_START_SOUND_MS of sound from the target on (or the data ended, or the queue
// cannot take more), instead of the full preload of a first start. Live streams start the same way
// (they join a running stream), so the rule stands alone.
//
// Threads: one thread feeds and asks it (the playback thread).
#pragma once

#include <cstdint>

#include "stream/MediaPacket.h"

constexpr uint32_t SEEK_START_SOUND_MS = 300;
// A stream that shows no sound this far past the target plays without it.
constexpr uint32_t SEEK_START_SILENT_MS = 1000;

class StartRule {
  public:
    // Starts watching for a start at `targetMs` (stream time).
    void Begin(uint32_t targetMs);
    // Starts watching for a start at the first coded frame queued from now on, whose time becomes
    // the target: a live stream starts wherever the server's tags begin, and a live stream that
    // ran dry goes on where its tags come back. `needKeyFrame`: a key frame must be queued too
    // (the decoders start afresh), else the stream goes on with the decoders it has.
    void BeginAtFirstFrame(bool needKeyFrame);
    // Done with it: the player started.
    void End() { active_ = false; }
    bool Active() const { return active_; }
    uint32_t TargetMs() const { return targetMs_; }

    // Every packet queued after Begin, in stream order.
    void NotePacket(const MediaPacketInfo& info);
    // True once playback may start with `queued` packets queued (more than `underrunLevel` of
    // them, so the start does not fall straight back into buffering), or at the end of the data.
    bool Ready(uint32_t queued, uint32_t underrunLevel, bool ended) const;

  private:
    bool active_ = false;
    bool targetPending_ = false;  // the next coded frame sets the target
    bool needKeyFrame_ = true;
    uint32_t targetMs_ = 0;
    bool videoSeen_ = false;  // any video packet, configurations too
    bool keyFrameQueued_ = false;
    bool soundSeen_ = false;
    uint32_t soundReachMs_ = 0;
    uint32_t videoReachMs_ = 0;
};
