/*
 * Waiters sleep on a condition variable until set_ is true. A manual-reset event wakes every
 * waiter and stays set until Reset.
 */
#include "platform/Event.h"

#include <chrono>

void Event::Set() {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    if (autoReset_)
        cv_.notify_one();
    else
        cv_.notify_all();
}

void Event::Reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool Event::Wait(int timeoutMs) {
    std::unique_lock lock(mutex_);
    if (timeoutMs < 0) {
        cv_.wait(lock, [this] { return set_; });
    } else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return set_; })) {
        return false;
    }
    // The waiter that saw the flag clears it, so one Set releases exactly one Wait.
    if (autoReset_) set_ = false;
    return true;
}
