// The seek keys' jumps, the position line and the downloaded part of the seek bar.
#include "shell/playback/SeekSteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// Each key maps to a jump, either an offset in seconds or, with the flag set, an absolute move to
// 0.
TEST(SeekStepsTest, KeysJumpTenAndSixtySecondsOrToTheStart) {
    const struct {
        SeekKey key;
        SeekJump jump;
    } cases[] = {
        {SeekKey::Back, {false, -10}},     {SeekKey::Forward, {false, 10}},
        {SeekKey::PageBack, {false, -60}}, {SeekKey::PageForward, {false, 60}},
        {SeekKey::Start, {true, 0}},
    };
    // The key is cast to int only so the failure message can print it.
    for (const auto& c : cases) EXPECT_EQ(SeekJumpOf(c.key), c.jump) << static_cast<int>(c.key);
}

// A press soon after the previous one adds to the remembered target. A press 5000 ms later starts
// again from the reported position: 14 plus 10 gives 24.
TEST(SeekStepsTest, QuickPressesAddUpFromTheTargetNotFromThePictureStillShown) {
    struct Press {
        SeekKey key;
        double position;  // what the video reports as the key is pressed
        uint32_t atMs;
        double target;
    };
    // Clamping trace: PageBack from 30 would give -30, which becomes 0. PageForward from 0 gives
    // 60, the duration. Forward 100 ms later adds to the remembered 60 and stays at 60. In the
    // wrap case 0xFFFFFF00 to 0x50 is 336 ms, so the second press still counts as quick.
    const struct {
        const char* what;
        std::vector<Press> presses;
    } cases[] = {
        {"three quick presses while the old picture still shows",
         {{SeekKey::Forward, 1, 0, 11},
          {SeekKey::Forward, 1, 50, 21},
          {SeekKey::Forward, 1, 100, 31}}},
        {"a press after a pause goes from where the video is",
         {{SeekKey::Forward, 1, 0, 11}, {SeekKey::Forward, 14, 5000, 24}}},
        {"back past the start and on past the end stay within the video",
         {{SeekKey::PageBack, 30, 0, 0},
          {SeekKey::PageForward, 0, 5000, 60},
          {SeekKey::Forward, 0, 5100, 60}}},
        {"Home goes to the start, and quick presses after it add up from there",
         {{SeekKey::Forward, 40, 0, 50},
          {SeekKey::Start, 40, 100, 0},
          {SeekKey::Forward, 40, 200, 10}}},
        {"the tick counter wrapping is no long pause",
         {{SeekKey::Forward, 1, 0xFFFFFF00u, 11}, {SeekKey::Forward, 1, 0x50, 21}}},
    };
    for (const auto& c : cases) {
        SeekKeyTargets targets;
        // Target takes the jump, the reported position, the duration (60 here) and the press tick,
        // and returns the seconds to seek to.
        for (const Press& p : c.presses)
            EXPECT_DOUBLE_EQ(targets.Target(SeekJumpOf(p.key), p.position, 60, p.atMs), p.target)
                << c.what << " at " << p.atMs;
    }
    // Reset (another video, a seek by the bar): the next press goes from the position again.
    SeekKeyTargets targets;
    // Reset forgets the remembered 11. The press 10 ms later therefore goes from position 40 and
    // lands on 50.
    targets.Target(SeekJumpOf(SeekKey::Forward), 1, 60, 0);
    targets.Reset();
    EXPECT_DOUBLE_EQ(targets.Target(SeekJumpOf(SeekKey::Forward), 40, 60, 10), 50);
}

// Seconds are truncated rather than rounded, and the hour field appears only from 3600 on.
// Negative, NaN and infinite inputs all read 0:00.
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
    // The position and the duration are formatted alike and joined by " / ".
    EXPECT_EQ(SeekPositionText(31.2, 60), "0:31 / 1:00");
}

// The seconds equal the downloaded fraction of the length times the duration, capped at the
// duration: 500 of 1000 bytes of 60 s gives 30. A zero length or a negative duration gives 0.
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

// The bar shows only when the first argument is false and the duration is positive; both 0 and -1
// hide it.
TEST(SeekStepsTest, TheBarShowsOnlyForAFileOfKnownDuration) {
    EXPECT_TRUE(SeekBarShown(false, 60));
    EXPECT_FALSE(SeekBarShown(true, 60));
    EXPECT_FALSE(SeekBarShown(false, -1));
    EXPECT_FALSE(SeekBarShown(false, 0));
}
