// What a playback knows about where it can jump: the key-frame index and the duration, shared by
// whoever fills them (the background walk of a local file's tags, later a file's own key-frame
// table) and the playback thread that seeks. The duration may come from several places; the first
// one set wins over an estimate (see SetDuration).
//
// Threads: every member may be called on any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "stream/KeyFrameIndex.h"

enum class DurationSource : int { None = 0, Estimate = 1, LastTag = 2, Metadata = 3 };

class SeekPoints {
  public:
    // A walk of the stream's tags runs and will call SetIndex.
    void BeginIndexing();
    // Replaces the index (and ends a walk in progress). `complete`: it covers the whole stream.
    void SetIndex(KeyFrameIndex index, bool complete);
    // Waits up to `ms` while a walk runs; true when none runs any more.
    bool WaitForIndex(int ms) const;
    std::optional<KeyFramePoint> AtOrBefore(double seconds) const;
    // The last indexed key frame and whether the index covers the whole stream.
    std::optional<KeyFramePoint> Last() const;
    bool Complete() const { return complete_.load(); }

    // Takes a duration from `source` unless one from a better source is set.
    void SetDuration(int64_t ms, DurationSource source);
    // Milliseconds, or -1 while unknown.
    int64_t DurationMs() const { return durationMs_.load(); }

  private:
    mutable std::mutex lock_;
    mutable std::condition_variable indexed_;
    KeyFrameIndex index_;
    bool indexing_ = false;
    std::atomic<bool> complete_{false};
    std::atomic<int64_t> durationMs_{-1};
    std::atomic<int> durationSource_{0};
};
