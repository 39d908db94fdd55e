#include "shell/playback/ResumeWorkaround.h"

#include <gtest/gtest.h>

// A turn or a sleep reopens the device on the one resume after it; the device quirk on every one.
TEST(ResumeWorkaroundTest, ArmedReopenIsUsedUpByOneResume) {
    ResumeWorkaround workaround;
    EXPECT_FALSE(workaround.TakeReopen());
    workaround.ArmForNextResume();
    workaround.NotePause(1000);
    EXPECT_EQ(workaround.WaitBeforeResumeMs(1500), 1500u);
    EXPECT_TRUE(workaround.TakeReopen());
    // The next pause and resume are plain ones: no reopen and no wait.
    workaround.NotePause(5000);
    EXPECT_EQ(workaround.WaitBeforeResumeMs(5100), 0u);
    EXPECT_FALSE(workaround.TakeReopen());
}

TEST(ResumeWorkaroundTest, DeviceQuirkReopensOnEveryResume) {
    ResumeWorkaround workaround;
    workaround.KeepForGood();
    for (uint32_t pause : {1000u, 9000u}) {
        workaround.NotePause(pause);
        EXPECT_EQ(workaround.WaitBeforeResumeMs(pause + 500), 1500u);
        EXPECT_EQ(workaround.WaitBeforeResumeMs(pause + 2500), 0u);
        EXPECT_TRUE(workaround.TakeReopen());
    }
    workaround.ForgetArmed();
    EXPECT_TRUE(workaround.TakeReopen());
}

TEST(ResumeWorkaroundTest, ArmingEndsWithItsPlaybackAndSurvivesTickWrap) {
    ResumeWorkaround workaround;
    workaround.ArmForNextResume();
    workaround.ForgetArmed();
    EXPECT_FALSE(workaround.TakeReopen());

    workaround.ArmForNextResume();
    workaround.NotePause(0xFFFFFF00u);
    EXPECT_EQ(workaround.WaitBeforeResumeMs(0x100u), 2000u - 0x200u);
}
