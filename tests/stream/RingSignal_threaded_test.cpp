// The wake-up between the two sides of the stream ring: a wait ends on progress, on stop, or at its
// bound, and progress published just before a wait begins is never missed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <thread>

#include "platform/Tick.h"
#include "stream/RingSignal.h"

namespace {

struct WaitCase {
    const char* name;
    int boundMs;
    int notifyAfterMs = -1;  // < 0: never
    int stopAfterMs = -1;    // < 0: never
    bool endsOnProgress = false;
    bool endsOnStop = false;
    uint32_t minMs = 0;  // only where the bound ends the wait
    uint32_t maxMs = 1000;
    int maxReadyChecks = 0;  // how often the wait may look at ready(); 0: any number
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class RingSignalWaitTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(RingSignalWaitTest, EndsOnProgressStopOrBound) {
    const WaitCase& c = GetParam();
    RingSignal signal;
    std::atomic<bool> progress{false};
    std::atomic<bool> stop{false};
    std::atomic<int> readyChecks{0};
    // The other side acts after its delay, unless the wait has ended before.
    std::mutex lock;
    std::condition_variable ended;
    bool waitEnded = false;
    std::thread other([&] {
        const int first = c.notifyAfterMs >= 0 ? c.notifyAfterMs : c.stopAfterMs;
        if (first < 0) return;
        {
            std::unique_lock guard(lock);
            if (ended.wait_for(guard, std::chrono::milliseconds(first), [&] { return waitEnded; }))
                return;
        }
        if (c.notifyAfterMs >= 0) {
            progress.store(true);
            signal.Notify();
        } else {
            stop.store(true);
        }
    });
    const uint32_t start = GetTickCountMs();
    const bool ready = signal.WaitFor(
        c.boundMs,
        [&] {
            readyChecks.fetch_add(1);
            return progress.load();
        },
        [&] { return stop.load(); });
    const bool stopped = stop.load();
    const uint32_t elapsed = GetTickCountMs() - start;
    {
        std::lock_guard guard(lock);
        waitEnded = true;
    }
    ended.notify_all();
    other.join();
    // What ended the wait had happened by then: it did not end before its cause.
    EXPECT_EQ(ready, c.endsOnProgress);
    EXPECT_EQ(stopped, c.endsOnStop);
    EXPECT_GE(elapsed, c.minMs);
    EXPECT_LT(elapsed, c.maxMs);
    if (c.maxReadyChecks > 0) {
        EXPECT_LE(readyChecks.load(), c.maxReadyChecks);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RingSignalWaitTest,
    ::testing::Values(
        WaitCase{.name = "Progress", .boundMs = 5000, .notifyAfterMs = 50, .endsOnProgress = true},
        WaitCase{.name = "Stop", .boundMs = 5000, .stopAfterMs = 50, .endsOnStop = true},
        WaitCase{.name = "Bound", .boundMs = 120, .minMs = 110},
        // Looks once and returns: a zero taken for no bound would wait until the stop that ends
        // the test.
        WaitCase{.name = "ZeroBound", .boundMs = 0, .stopAfterMs = 3000, .maxReadyChecks = 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Two threads hand a token back and forth many times, each waiting for the other's move with a
// bound far beyond the test's length: a lost wake-up shows as a hand-over stuck for the slice the
// wait re-checks at, so the whole exchange would take seconds instead of a fraction.
TEST(RingSignalTest, NoWakeUpIsLostInAFastExchange) {
    RingSignal signal;
    std::atomic<int> turn{0};
    constexpr int kRounds = 2000;
    const auto never = [] { return false; };
    const uint32_t start = GetTickCountMs();
    std::thread other([&] {
        for (int i = 0; i < kRounds; ++i) {
            signal.WaitFor(
                60000, [&] { return turn.load() % 2 == 1; }, never);
            turn.fetch_add(1);
            signal.Notify();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_TRUE(signal.WaitFor(
            60000, [&] { return turn.load() % 2 == 0; }, never));
        turn.fetch_add(1);
        signal.Notify();
    }
    other.join();
    EXPECT_EQ(turn.load(), 2 * kRounds);
    // 4000 hand-overs; each lost one would cost up to 10 ms.
    EXPECT_LT(GetTickCountMs() - start, 3000u);
}

}  // namespace
