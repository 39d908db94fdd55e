#include "engine/PlaybackStats.h"

void PlaybackStats::NoteVideoLead(int32_t leadMs) {
    int32_t seen = maxVideoLeadMs.load(std::memory_order_relaxed);
    while (leadMs > seen &&
           !maxVideoLeadMs.compare_exchange_weak(seen, leadMs, std::memory_order_relaxed)) {
    }
}
