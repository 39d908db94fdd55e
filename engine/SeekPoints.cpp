/*
 * One mutex guards the index and the walk flag, and SetIndex wakes waiters on the condition
 * variable when it ends a walk. Duration and completeness are atomics, so readers need no lock.
 */
#include "engine/SeekPoints.h"

#include <chrono>
#include <utility>

void SeekPoints::BeginIndexing() {
    std::lock_guard lock(lock_);
    indexing_ = true;
}

void SeekPoints::SetIndex(KeyFrameIndex index, bool complete) {
    {
        std::lock_guard lock(lock_);
        index_ = std::move(index);
        complete_.store(complete);
        indexing_ = false;
    }
    indexed_.notify_all();
}

bool SeekPoints::WaitForIndex(int ms) const {
    std::unique_lock lock(lock_);
    // With no walk begun, this returns true at once.
    return indexed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !indexing_; });
}

std::optional<KeyFramePoint> SeekPoints::AtOrBefore(double seconds) const {
    std::lock_guard lock(lock_);
    return index_.AtOrBefore(seconds);
}

std::optional<KeyFramePoint> SeekPoints::Last() const {
    std::lock_guard lock(lock_);
    if (index_.Empty()) return std::nullopt;
    return index_.Points().back();
}

void SeekPoints::SetDuration(int64_t ms, DurationSource source) {
    std::lock_guard lock(lock_);
    // Sources rank by enum value: after LastTag, an Estimate is ignored, while another LastTag or
    // a Metadata value replaces it. Negative times are dropped.
    if (static_cast<int>(source) < durationSource_.load() || ms < 0) return;
    durationSource_.store(static_cast<int>(source));
    durationMs_.store(ms);
}
