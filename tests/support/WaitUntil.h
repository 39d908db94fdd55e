// Waiting for what another thread does, for tests that wait on the event they measure instead of
// sleeping a fixed time.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/Tick.h"

// Polls until `done` holds; false once `timeoutMs` passed without it.
inline bool WaitUntil(const std::function<bool()>& done, uint32_t timeoutMs = 10000) {
    const uint32_t start = GetTickCountMs();
    while (!done()) {
        if (GetTickCountMs() - start > timeoutMs) return false;
        SleepMs(2);
    }
    return true;
}
