/*
 * Computes doubling reconnect pauses, capped at 10 s, and counts tries. A try whose pause would
 * end past the window is refused.
 */
#include "net/LiveReconnect.h"

namespace {

constexpr uint32_t kFirstPauseMs = 500;
constexpr uint32_t kLongestPauseMs = 10000;

}  // namespace

uint32_t LiveReconnectPlan::PauseBeforeTry(uint32_t attempt) {
    uint32_t pause = kFirstPauseMs;
    // 0.5, 1, 2, 4, 8 s; the doubling after that would pass the longest pause.
    for (uint32_t i = 0; i < attempt && pause < kLongestPauseMs; ++i) pause *= 2;
    return pause > 8000 ? kLongestPauseMs : pause;
}

bool LiveReconnectPlan::NextPause(uint32_t elapsedMs, uint32_t* pauseMs) {
    const uint32_t pause = PauseBeforeTry(tries_);
    // The sum is taken in 64 bits so that it cannot wrap; a refused try leaves tries_ unchanged.
    if (uint64_t{elapsedMs} + pause > windowMs_) return false;
    ++tries_;
    *pauseMs = pause;
    return true;
}
