/*
 * Checks Event's two reset modes: an auto-reset Set releases a single waiter and clears itself,
 * while a manual-reset Set keeps every Wait succeeding until Reset.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/Event.h"
#include "platform/Tick.h"

TEST(Event, AutoResetWakesOneWaiterAndClears) {
    Event event(Event::AutoReset);
    std::atomic<int> woke{0};
    std::thread a([&] { woke += event.Wait(2000); });
    std::thread b([&] { woke += event.Wait(300); });
    // Lets both threads start waiting before Set.
    SleepMs(50);
    event.Set();
    a.join();
    b.join();
    EXPECT_EQ(woke.load(), 1);
    EXPECT_FALSE(event.Wait(0));
}

TEST(Event, ManualResetStaysSetUntilReset) {
    Event event(Event::ManualReset);
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(0));
    event.Reset();
    uint32_t start = GetTickCountMs();
    EXPECT_FALSE(event.Wait(50));
    EXPECT_GE(GetTickCountMs() - start, 45u);
}
