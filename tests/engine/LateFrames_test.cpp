// The late-picture decision: lateness, frame period and the next key frame's distance.
#include "engine/LateFrames.h"

#include <gtest/gtest.h>

namespace {

using A = LateFrameAction;
constexpr int32_t kNone = LateFrames::kNoKeyFrame;

TEST(LateFrames, EscalatesWithTheLateness) {
    const struct {
        int32_t late, period, nextKey;
        LateFrameAction expected;
        bool fallingBehind = true;
    } cases[] = {
        {0, 40, kNone, A::Show},
        {40, 40, kNone, A::Show},  // within one frame period
        {41, 40, kNone, A::Drop},
        {160, 40, 200, A::Drop},  // a near key frame does not matter yet
        {161, 40, kNone, A::SkipNonReference},
        {320, 40, 100, A::SkipNonReference},  // not far enough behind for a jump
        {321, 40, 1000, A::JumpToKeyFrame},
        {321, 40, 0, A::JumpToKeyFrame},
        {321, 40, 1001, A::SkipNonReference},  // the key frame is too far away
        {5000, 40, kNone, A::SkipNonReference},
        {20, 16, kNone, A::Drop},  // 60 fps: one period is 16 ms
        {65, 16, kNone, A::SkipNonReference},
        {129, 16, 500, A::JumpToKeyFrame},
        // Pictures that get less late as they are dropped catch up without a jump.
        {321, 40, 1000, A::SkipNonReference, false},
        {100, 40, 1000, A::Drop, false},
        {40, 40, 1000, A::Show, false},
        {100, 100, kNone, A::Show},  // 10 fps
        {41, 0, kNone, A::Drop},     // unknown period: 40 ms
        {40, -5, kNone, A::Show},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "late " << c.late << " period " << c.period << " next key " << c.nextKey
                     << " falling behind " << c.fallingBehind);
        EXPECT_EQ(LateFrames::Decide(c.late, c.period, c.nextKey, c.fallingBehind), c.expected);
    }
}

TEST(LateFrames, FramePeriodFollowsPlausibleTimeStampSteps) {
    LateFrames frames;
    EXPECT_EQ(frames.FramePeriodMs(), 40);  // before any picture
    const struct {
        uint32_t timestamp;
        int32_t period;
    } steps[] = {
        {1000, 40},                          // the first stamp gives no step
        {1033, 33}, {1066, 33}, {1066, 33},  // a repeated stamp
        {5000, 33},                          // a gap in the stream
        {5040, 40}, {4000, 40},              // a step back
        {4016, 16},
    };
    for (const auto& s : steps) {
        frames.NoteFrameTime(s.timestamp);
        EXPECT_EQ(frames.FramePeriodMs(), s.period) << "after " << s.timestamp;
    }
}

TEST(LateFrames, FallingBehindIsLateAfterALateOneAndNoLessLate) {
    LateFrames frames;
    const struct {
        int32_t late;
        bool fallingBehind;
    } steps[] = {{0, false},  {400, false}, {390, false}, {390, true},
                 {420, true}, {0, false},   {0, false},   {50, false}};
    for (const auto& s : steps) {
        frames.NoteLateness(s.late);
        EXPECT_EQ(frames.FallingBehind(), s.fallingBehind) << "after " << s.late;
    }
}

}  // namespace
