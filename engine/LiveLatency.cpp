#include "engine/LiveLatency.h"

#include <cstddef>

LiveLatency::LiveLatency(int32_t targetMs) : targetMs_(targetMs > 0 ? targetMs : 0) {}

void LiveLatency::NoteTag(uint32_t timestamp) {
    // Audio and video interleave a little out of order; a step back past that is a new timeline,
    // whose tags are the edge now.
    const int32_t ahead = static_cast<int32_t>(timestamp - edgeMs_);
    if (!hasEdge_ || ahead > 0 || ahead < -kNewTimelineMs) edgeMs_ = timestamp;
    hasEdge_ = true;
}

int32_t LiveLatency::DelayMs(uint32_t heardMs) const {
    if (!hasEdge_) return 0;
    const int32_t delay = static_cast<int32_t>(edgeMs_ - heardMs);
    return delay > 0 ? delay : 0;
}

bool LiveLatency::NoteDelay(int32_t delayMs, uint32_t playedMs, uint32_t nowTick) {
    if (delayMs < 0) delayMs = 0;
    if (playedMs >= kWarmUpMs) {
        const int32_t clamped = delayMs > kMaxCountedMs ? kMaxCountedMs : delayMs;
        ++buckets_[static_cast<std::size_t>(clamped / kBucketMs)];
        if (!counted_ || delayMs > maxMs_) maxMs_ = delayMs;
        ++counted_;
    }
    if (delayMs <= targetMs_ + kDropMarginMs) return false;
    return !dropped_ || nowTick - dropTick_ >= kDropHoldOffMs;
}

void LiveLatency::NoteDrop(uint32_t nowTick) {
    dropped_ = true;
    dropTick_ = nowTick;
}

int32_t LiveLatency::MedianMs() const {
    if (!counted_) return -1;
    // The lower median: the bucket holding the middle delay, at its middle.
    const uint64_t middle = (counted_ + 1) / 2;
    uint64_t seen = 0;
    for (std::size_t i = 0; i < buckets_.size(); ++i) {
        seen += buckets_[i];
        if (seen >= middle) {
            const int32_t median = static_cast<int32_t>(i) * kBucketMs + kBucketMs / 2;
            return median < kMaxCountedMs ? median : kMaxCountedMs;
        }
    }
    return kMaxCountedMs;
}
