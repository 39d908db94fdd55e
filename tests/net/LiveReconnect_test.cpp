// When an ended live connection is tried again, and when the stream is over.
#include "net/LiveReconnect.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(LiveReconnectTest, BacksOffToEveryTenSeconds) {
    const std::vector<uint32_t> expected = {500, 1000, 2000, 4000, 8000, 10000, 10000, 10000};
    for (uint32_t attempt = 0; attempt < expected.size(); ++attempt)
        EXPECT_EQ(LiveReconnectPlan::PauseBeforeTry(attempt), expected[attempt]) << attempt;
    EXPECT_EQ(LiveReconnectPlan::PauseBeforeTry(1000000), 10000u);
}

// Each try takes some time of its own (a refused request, a connect that times out): the window
// counts from the end of the connection, so fewer tries fit when they are slow.
TEST(LiveReconnectTest, TriesWhileTheNextTryFallsWithinTheWindow) {
    struct Case {
        const char* name;
        int32_t windowMs;
        uint32_t tryMs;  // what each try takes after its pause
        uint32_t tries;
    };
    const Case cases[] = {
        {"the default minute, quick refusals", 60000, 0, 9},  // 0.5 1.5 3.5 7.5 15.5 25.5 .. 55.5
        {"the default minute, slow tries", 60000, 2000, 8},   // the 8th at 59.5 s
        {"a short window", 3000, 0, 2},                       // 0.5 1.5; 3.5 is past it
        {"a try exactly at the window's end", 1500, 0, 2},
        {"no window", 0, 0, 0},
        {"a negative window", -5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveReconnectPlan plan(c.windowMs);
        uint32_t elapsed = 0;
        uint32_t pause = 0;
        while (plan.NextPause(elapsed, &pause)) {
            elapsed += pause + c.tryMs;
            ASSERT_LE(plan.Tries(), 100u);
        }
        EXPECT_EQ(plan.Tries(), c.tries);
    }
}

}  // namespace
