// Millisecond tick counts and sleeps on the monotonic clock.
#pragma once

#include <cstdint>

// Milliseconds since an arbitrary start; wraps like a 32-bit tick counter.
uint32_t GetTickCountMs();
void SleepMs(int milliseconds);
