// Wakes the side of the stream ring that waits for the other: the reader when new bytes are
// published, the writer when the player releases room. Every wait keeps its fixed time-out as an
// upper bound. Notify is one atomic read-modify-write while nobody waits, cheap enough for every
// chunk and every packet; a wake-up is one futex call, with no lock the woken side must take again.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

class RingSignal {
  public:
    void Notify();
    // Waits until `ready()` holds, `ms` passed or `stopping()` holds (checked at least every
    // 10 ms: stop requests do not notify). Returns the last value of ready().
    bool WaitFor(int ms, const std::function<bool()>& ready, const std::function<bool()>& stopping);

  private:
    std::atomic<uint32_t> sequence_{0};
    std::atomic<int> waiters_{0};
};
