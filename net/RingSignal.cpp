#include "net/RingSignal.h"

#include <algorithm>
#include <chrono>

namespace {
constexpr auto kStopCheck = std::chrono::milliseconds(10);
}

void RingSignal::Notify() {
    // Pairs with the waiter's increment: either it sees our waiter count, or the waiter's ready()
    // check sees the progress published before this call.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (waiters_.load(std::memory_order_relaxed) == 0) return;
    { std::lock_guard<std::mutex> lock(mutex_); }
    cv_.notify_all();
}

bool RingSignal::WaitFor(int ms, const std::function<bool()>& ready,
                         const std::function<bool()>& stopping) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
    waiters_.fetch_add(1);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    std::unique_lock<std::mutex> lock(mutex_);
    bool isReady = ready();
    while (!isReady && !stopping()) {
        const auto now = Clock::now();
        if (now >= deadline) break;
        cv_.wait_for(lock, std::min<Clock::duration>(deadline - now, kStopCheck));
        isReady = ready();
    }
    lock.unlock();
    waiters_.fetch_sub(1);
    return isReady;
}
