// A live stream's delay behind its newest tag: when to drop to the newest key frame, and the
// figures reported for it.
#include "engine/LiveLatency.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(LiveLatencyTest, TheEdgeIsTheNewestTagOfTheTimeline) {
    struct Case {
        const char* name;
        std::vector<uint32_t> tags;
        uint32_t edge;
    };
    const Case cases[] = {
        {"forwards", {1000, 1040, 1080}, 1080},
        {"audio a little behind video keeps the edge", {1000, 1080, 1050}, 1080},
        {"a step back of a second is a new timeline", {50000, 50040, 200}, 200},
        {"after the new timeline it goes on from there", {50000, 200, 240}, 240},
        {"across the 32-bit wrap", {0xFFFFFF00u, 0x40}, 0x40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveLatency latency;
        EXPECT_FALSE(latency.HasEdge());
        for (uint32_t tag : c.tags) latency.NoteTag(tag);
        EXPECT_EQ(latency.EdgeMs(), c.edge);
    }
    LiveLatency latency;
    EXPECT_EQ(latency.DelayMs(500), 0);  // no edge yet
    latency.NoteTag(3000);
    EXPECT_EQ(latency.DelayMs(1800), 1200);
    EXPECT_EQ(latency.DelayMs(3100), 0);  // sound of the newest tags: no delay
    latency.ForgetEdge();
    EXPECT_FALSE(latency.HasEdge());
}

TEST(LiveLatencyTest, DropsPastTargetPlusMarginAndNotAgainAtOnce) {
    struct Step {
        int32_t delayMs;
        uint32_t tick;
        bool drop;
        bool made;  // the player dropped
    };
    struct Case {
        const char* name;
        int32_t target;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"within the margin", 1000, {{1200, 0, false, false}, {1500, 10, false, false}}},
        {"past the margin", 1000, {{1501, 0, true, false}}},
        {"a smaller target", 300, {{801, 0, true, false}, {799, 10, false, false}}},
        {"held off after a drop",
         1000,
         {{1600, 100, true, true},
          {1700, 100 + LiveLatency::kDropHoldOffMs - 1, false, false},
          {1700, 100 + LiveLatency::kDropHoldOffMs, true, false}}},
        {"a drop not made does not hold off",
         1000,
         {{1600, 100, true, false}, {1600, 200, true, false}}},
        {"the tick wraps", 1000, {{1600, 0xFFFFFF00u, true, true}, {1600, 0x100, false, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveLatency latency(c.target);
        for (const Step& step : c.steps) {
            EXPECT_EQ(latency.NoteDelay(step.delayMs, 0, step.tick), step.drop) << step.delayMs;
            if (step.made) latency.NoteDrop(step.tick);
        }
    }
}

TEST(LiveLatencyTest, ReportsCountOnlyAfterTheWarmUp) {
    LiveLatency latency;
    EXPECT_EQ(latency.MedianMs(), -1);
    EXPECT_EQ(latency.MaxMs(), -1);
    // The start's large delays come before the warm-up ends.
    latency.NoteDelay(9000, 0, 0);
    latency.NoteDelay(4000, LiveLatency::kWarmUpMs - 1, 0);
    EXPECT_EQ(latency.MedianMs(), -1);
    for (int32_t delay : {800, 900, 1000, 700, 1400})
        latency.NoteDelay(delay, LiveLatency::kWarmUpMs + 1000, 0);
    EXPECT_NEAR(latency.MedianMs(), 900, LiveLatency::kBucketMs);
    EXPECT_EQ(latency.MaxMs(), 1400);
    // A delay past what is counted step by step still counts, at the top, and as the maximum.
    for (int i = 0; i < 6; ++i) latency.NoteDelay(120000, LiveLatency::kWarmUpMs, 0);
    EXPECT_EQ(latency.MedianMs(), LiveLatency::kMaxCountedMs);
    EXPECT_EQ(latency.MaxMs(), 120000);
}

}  // namespace
