// The seek keys' jumps, the position line and the downloaded part of the seek bar.
#include "shell/playback/SeekSteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(SeekStepsTest, KeysJumpTenAndSixtySecondsOrToTheStart) {
    const struct {
        SeekKey key;
        SeekJump jump;
    } cases[] = {
        {SeekKey::Back, {false, -10}},     {SeekKey::Forward, {false, 10}},
        {SeekKey::PageBack, {false, -60}}, {SeekKey::PageForward, {false, 60}},
        {SeekKey::Start, {true, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(SeekJumpOf(c.key), c.jump) << static_cast<int>(c.key);
}

TEST(SeekStepsTest, PlayTimesReadAsMinutesAndSecondsOrHours) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0:00"},
        {0.99, "0:00"},  // cut: the line never runs ahead of the picture
        {31.6, "0:31"},
        {60, "1:00"},
        {754, "12:34"},
        {3599.9, "59:59"},
        {3600, "1:00:00"},
        {36000 + 62, "10:01:02"},
        {-5, "0:00"},
        {std::numeric_limits<double>::quiet_NaN(), "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(PlayTimeText(c.seconds), c.text) << c.seconds;
    EXPECT_EQ(SeekPositionText(31.2, 60), "0:31 / 1:00");
}

TEST(SeekStepsTest, DownloadedPartFollowsTheBytesWithinTheVideo) {
    const struct {
        uint64_t downloaded, length;
        double duration, seconds;
    } cases[] = {
        {0, 1000, 60, 0},     {500, 1000, 60, 30}, {1000, 1000, 60, 60},
        {5000, 1000, 60, 60},  // a length that was too small: never past the end
        {500, 0, 60, 0},       // no length known
        {500, 1000, -1, 0},    // no duration known
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(DownloadedSeconds(c.downloaded, c.length, c.duration), c.seconds)
            << c.downloaded << "/" << c.length;
}

TEST(SeekStepsTest, TheBarShowsOnlyForAFileOfKnownDuration) {
    EXPECT_TRUE(SeekBarShown(false, 60));
    EXPECT_FALSE(SeekBarShown(true, 60));
    EXPECT_FALSE(SeekBarShown(false, -1));
    EXPECT_FALSE(SeekBarShown(false, 0));
}
