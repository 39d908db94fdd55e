// Counters of one playback, read by tools and tests. Written by the playback thread and the audio
// device's thread; every field is atomic.
#pragma once

#include <atomic>
#include <cstdint>

struct PlaybackStats {
    std::atomic<uint32_t> audioPackets{0};  // audio entries added to the packet ring
    std::atomic<uint32_t> videoPackets{0};  // video entries added to the packet ring
    std::atomic<uint32_t> videoDecoded{0};
    std::atomic<uint32_t> videoDrawn{0};
    std::atomic<uint32_t> framesDropped{0};          // pictures not drawn because they were late
    std::atomic<uint32_t> audioBlocks{0};            // blocks written to the device
    std::atomic<uint32_t> audioBlocksDone{0};        // completions
    std::atomic<uint64_t> audioSamples{0};           // PCM samples written
    std::atomic<int32_t> maxVideoLeadMs{INT32_MIN};  // video time stamp minus audio clock at decode
    std::atomic<uint32_t> rebuffers{0};
    std::atomic<int32_t> lastError{0};  // code the events received, 0 if none

    void NoteVideoLead(int32_t leadMs);
};
