// Wakes the side of the stream ring that waits for the other: the reader when new bytes are
// published, the writer when the player releases room. Every wait keeps its fixed time-out as an
// upper bound, so a missed wake-up costs time, never progress; Notify is a load and a fence while
// nobody waits, cheap enough for every chunk and every packet.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class RingSignal {
  public:
    void Notify();
    // Waits until `ready()` holds, `ms` passed or `stopping()` holds (checked at least every
    // 10 ms: stop requests do not notify). Returns the last value of ready().
    bool WaitFor(int ms, const std::function<bool()>& ready, const std::function<bool()>& stopping);

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::atomic<int> waiters_{0};
};
