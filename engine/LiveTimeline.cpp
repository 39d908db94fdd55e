/*
 * Maps packet stamps onto one continuous clock per kind (pictures in one track, everything else in
 * the other). Coded frames advance the clock, and a backward step or a step larger than
 * kForwardJumpMs re-bases that track's offset.
 */
#include "engine/LiveTimeline.h"

uint32_t LiveTimeline::Map(const MediaPacketInfo& info) {
    Track& track = tracks_[info.kind == PACKET_VIDEO ? 1 : 0];
    if (info.role != ROLE_CODED_FRAME) return track.seen ? track.lastOut : info.timestamp;
    if (!track.seen) {
        track.seen = true;
        track.lastIn = info.timestamp;
        track.lastOut = info.timestamp;
        return info.timestamp;
    }
    // Unsigned subtraction wraps, so a restart to a smaller stamp casts to a negative step.
    const int32_t step = static_cast<int32_t>(info.timestamp - track.lastIn);
    if (step < 0 || step > kForwardJumpMs) {
        ++jumps_;
        const uint32_t usual =
            track.step > 0 && track.step <= kMaxStepMs ? track.step : kDefaultStepMs;
        // E.g. lastOut 5000, usual step 20, new stamp 0: offset 5020, so the frame maps to 5020.
        track.offset = track.lastOut + usual - info.timestamp;
    } else {
        track.step = static_cast<uint32_t>(step);
    }
    track.lastIn = info.timestamp;
    track.lastOut = info.timestamp + track.offset;
    return track.lastOut;
}
