#include "engine/PlaybackStats.h"

PlaybackStats g_playbackStats;

void PlaybackStats::Reset() {
    audioPackets = 0;
    videoPackets = 0;
    videoDecoded = 0;
    videoDrawn = 0;
    audioBlocks = 0;
    audioBlocksDone = 0;
    audioSamples = 0;
    maxVideoLeadMs = INT32_MIN;
    rebuffers = 0;
    lastError = 0;
}

void PlaybackStats::NoteVideoLead(int32_t leadMs) {
    int32_t seen = maxVideoLeadMs.load(std::memory_order_relaxed);
    while (leadMs > seen &&
           !maxVideoLeadMs.compare_exchange_weak(seen, leadMs, std::memory_order_relaxed)) {
    }
}
