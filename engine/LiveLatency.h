// How far a live stream plays behind its newest tag, and what to do about it. The delay is the
// newest tag time received minus the time of the sound being heard; playback keeps it near a
// target: past target + kDropMarginMs it drops to the newest key frame it holds. The figures for
// reports (median and maximum) count only after the first kWarmUpMs of play, and take fixed
// memory however long the stream plays.
//
// Threads: one thread notes and asks (the playback thread); the reports are copied out by it.
#pragma once

#include <array>
#include <cstdint>

class LiveLatency {
  public:
    static constexpr int32_t kDropMarginMs = 500;
    // A drop is not repeated within this long: the queue needs a moment to show its new delay.
    static constexpr uint32_t kDropHoldOffMs = 2000;
    static constexpr uint32_t kWarmUpMs = 5000;
    // Delays are counted in steps of this many ms, up to kMaxCountedMs (longer ones count there).
    static constexpr int32_t kBucketMs = 10;
    static constexpr int32_t kMaxCountedMs = 60000;
    // Tags this far behind the edge start a new timeline.
    static constexpr int32_t kNewTimelineMs = 1000;

    explicit LiveLatency(int32_t targetMs = 1000);

    int32_t TargetMs() const { return targetMs_; }
    // A tag of the stream arrived with this time stamp (ms). Time stamps that go back (a new
    // timeline) are taken as the new edge.
    void NoteTag(uint32_t timestamp);
    bool HasEdge() const { return hasEdge_; }
    uint32_t EdgeMs() const { return edgeMs_; }
    // Forgets the edge (a new connection or timeline): the next tag sets it.
    void ForgetEdge() { hasEdge_ = false; }

    // Delay behind the edge while `heardMs` is heard; 0 without an edge or ahead of it.
    int32_t DelayMs(uint32_t heardMs) const;
    // The delay seen at `playedMs` of play (time since the first start), at tick `nowTick`: it
    // counts for the reports after the warm-up, and true means drop to the newest key frame now
    // (past target + kDropMarginMs, and no drop within kDropHoldOffMs).
    bool NoteDelay(int32_t delayMs, uint32_t playedMs, uint32_t nowTick);
    // A drop was made (or any jump that resets the queue) at `nowTick`.
    void NoteDrop(uint32_t nowTick);

    // Reports: -1 while nothing was counted.
    int32_t MedianMs() const;
    int32_t MaxMs() const { return counted_ ? maxMs_ : -1; }

  private:
    int32_t targetMs_;
    bool hasEdge_ = false;
    uint32_t edgeMs_ = 0;
    bool dropped_ = false;
    uint32_t dropTick_ = 0;
    uint64_t counted_ = 0;
    int32_t maxMs_ = 0;
    std::array<uint32_t, kMaxCountedMs / kBucketMs + 1> buckets_{};
};
