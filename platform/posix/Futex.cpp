/*
 * Thin wrappers over the Linux futex call, private to this process, acting on the 32-bit word
 * inside an atomic.
 */
#include "platform/Futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "a futex word is 32 bits");

void FutexWait(std::atomic<uint32_t>* word, uint32_t expected, long us) {
    // Splits microseconds into seconds and nanoseconds: 2500000 us gives {2, 500000000}.
    timespec timeout{us / 1000000, (us % 1000000) * 1000L};
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected, &timeout,
            nullptr, 0);
}

void FutexWakeAll(std::atomic<uint32_t>* word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
            nullptr, 0);
}
