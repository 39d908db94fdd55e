#include "stream/RingSignal.h"

#include <chrono>
#include <ctime>

#include "platform/Futex.h"

namespace {

constexpr long kStopCheckUs = 10000;

}  // namespace

void RingSignal::Notify() {
    // A read-modify-write of the waiter count, ordered with the waiter's increment: either it sees
    // that waiter, or the waiter's increment reads from it and the waiter's ready() check then
    // sees the progress published before this call.
    if (waiters_.fetch_add(0) == 0) return;
    sequence_.fetch_add(1);
    FutexWakeAll(&sequence_);
}

bool RingSignal::WaitFor(int ms, const std::function<bool()>& ready,
                         const std::function<bool()>& stopping) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
    waiters_.fetch_add(1);
    bool isReady = false;
    for (;;) {
        // A Notify after this load changes the counter, so the futex wait returns at once.
        const uint32_t seen = sequence_.load();
        isReady = ready();
        if (isReady || stopping()) break;
        const long left = static_cast<long>(
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count());
        if (left <= 0) break;
        FutexWait(&sequence_, seen, left < kStopCheckUs ? left : kStopCheckUs);
    }
    waiters_.fetch_sub(1);
    return isReady;
}
