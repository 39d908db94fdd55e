// When an ended live connection is tried again: after 0.5, 1, 2, 4 and 8 s, then every 10 s,
// while the next try still falls within the reconnect window (LIVE_RECONNECT_WINDOW), counted
// from the moment the connection ended. A refused request (a 404 too) counts as a try.
//
// Threads: a value type, used by the download thread alone.
#pragma once

#include <cstdint>

class LiveReconnectPlan {
  public:
    explicit LiveReconnectPlan(int32_t windowMs) : windowMs_(windowMs > 0 ? windowMs : 0) {}

    // The pause before try number `attempt` (0 first), ms.
    static uint32_t PauseBeforeTry(uint32_t attempt);
    // The pause before the next try, given the ms since the connection ended; false when that try
    // would fall after the window: the stream is over.
    bool NextPause(uint32_t elapsedMs, uint32_t* pauseMs);
    uint32_t Tries() const { return tries_; }

  private:
    uint32_t windowMs_;
    uint32_t tries_ = 0;
};
