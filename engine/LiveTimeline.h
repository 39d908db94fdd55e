// One continuous clock for a live stream whose time stamps jump: a publisher that restarted, or a
// reconnection, starts its own time again (backwards, or far ahead). Each kind (sound, pictures)
// is re-based on its own so that its first stamp after a jump follows its last one by the usual
// step: the player's clock, pacing and delay measure see no jump, so nothing waits for the gap
// and nothing is dropped as late.
//
// Threads: one thread maps (the playback thread).
#pragma once

#include <array>
#include <cstdint>

#include "stream/MediaPacket.h"

class LiveTimeline {
  public:
    // A step forwards of more than this is a jump; any step backwards is one too.
    static constexpr int32_t kForwardJumpMs = 1000;
    // The step a kind's first stamp after a jump follows its last one by, when its own usual step
    // is not known or out of bounds.
    static constexpr uint32_t kDefaultStepMs = 20;
    static constexpr uint32_t kMaxStepMs = 100;

    // The stamp of a packet of `kind` with stream stamp `timestamp` on the continuous clock.
    // Configurations and ends of sequence keep the stamp of their kind's clock and change nothing.
    uint32_t Map(const MediaPacketInfo& info);
    // Jumps found so far.
    uint32_t Jumps() const { return jumps_; }

  private:
    struct Track {
        bool seen = false;
        uint32_t lastIn = 0;   // the stream's stamp of the last coded packet
        uint32_t lastOut = 0;  // and where it was mapped
        uint32_t step = 0;     // the last step between two coded packets, 0 before
        uint32_t offset = 0;   // added to the stream's stamps (mod 2^32)
    };
    std::array<Track, 2> tracks_{};
    uint32_t jumps_ = 0;
};
