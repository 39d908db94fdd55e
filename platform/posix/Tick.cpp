/*
 * Monotonic millisecond tick, cut to 32 bits so it wraps after about 49.7 days, and a millisecond
 * sleep.
 */
#include "platform/Tick.h"

#include <sched.h>
#include <time.h>

uint32_t GetTickCountMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000);
}

void SleepMs(int milliseconds) {
    if (milliseconds < 0) milliseconds = 0;
    timespec ts{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    // A zero sleep still yields, as the handheld's Sleep(0) does.
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    // When interrupted, nanosleep writes the remaining time into ts, so the loop resumes with only
    // what is left.
    while (nanosleep(&ts, &ts) != 0) {
    }
}
