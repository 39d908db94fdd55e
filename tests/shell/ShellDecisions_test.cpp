// The shell's small decisions: provider labels, open-failure messages, volume steps and the
// indicator picture, the video layout, the window geometry value and the process model.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/EngineBuffers.h"
#include "engine/VideoRenderer.h"
#include "shell/ShellIds.h"
#include "shell/frame/WindowGeometry.h"
#include "shell/playback/PlaybackTexts.h"
#include "shell/playback/VideoLayout.h"
#include "shell/playback/VolumeSteps.h"
#include "shell/process/ProcessModel.h"

namespace {

// The order of the checks decides, not where a word sits in the link: google wins over youtube,
// and archive over dailymotion, even when it comes later. Matching is case-sensitive, so "YouTube"
// gets the default label.
TEST(PlaybackTexts, ProviderLabelsByTheFirstWordInOrder) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://video.google.com/x", "Google Videos"},
        {"youtube:abc", "YouTube Videos"},
        {"youtube and google", "Google Videos"},
        {"archive.org/a", "Archive Videos"},
        {"dailymotion/archive", "Archive Videos"},
        {"dailymotion/x", "DailyMotion Videos"},
        {"YouTube", "Zy-Videos"},
        {"testsrc", "Zy-Videos"},
    };
    for (const auto& [link, label] : cases) EXPECT_EQ(ProviderLabel(link), label) << link;
}

// Codes 36, 37, 12 and 35 have their own messages. Every other code, -1 included, gets the generic
// text with the number appended.
TEST(PlaybackTexts, OpenFailuresInTheUsersWords) {
    EXPECT_EQ(OpenErrorText(36), "Video has been removed from the content server!!!");
    EXPECT_EQ(OpenErrorText(37), "You don't have enough permission to access this video!!!");
    EXPECT_EQ(OpenErrorText(12), kOutOfMemoryText);
    EXPECT_EQ(OpenErrorText(35), "Network connectivity is very low!!! Please try after sometime.");
    EXPECT_EQ(OpenErrorText(5), "Can't open file. Error:5");
    EXPECT_EQ(OpenErrorText(-1), "Can't open file. Error:-1");
    // The removed-video constant is a different string from the message for code 36.
    EXPECT_STREQ(kVideoRemovedText, "Video removed from content server!!!");
}

// Each step is 25. Two up presses take 50 to 100, four down presses take 100 to 0, and further
// presses stay clamped at the ends.
TEST(VolumeSteps, StepsStayWithinTheRangeAndPicturesFollowQuarters) {
    float level = 50.0f;  // where playback starts
    level = StepVolume(level, true);
    level = StepVolume(level, true);
    EXPECT_EQ(level, 100.0f);
    EXPECT_EQ(VolumePictureIndex(level), 4);
    EXPECT_EQ(StepVolume(level, true), 100.0f);
    for (int i = 0; i < 4; ++i) level = StepVolume(level, false);
    EXPECT_EQ(level, 0.0f);
    EXPECT_EQ(VolumePictureIndex(level), 0);
    EXPECT_EQ(StepVolume(level, false), 0.0f);
    // The idle level: the first press of either key lands on 100.
    EXPECT_EQ(StepVolume(333.0f, true), 100.0f);
    EXPECT_EQ(StepVolume(333.0f, false), 100.0f);
    // Levels off the quarters, such as 60, and out-of-range levels give -1. 25.9 still counts as
    // the first quarter.
    EXPECT_EQ(VolumePictureIndex(333.0f), -1);
    EXPECT_EQ(VolumePictureIndex(25.9f), 1);
    EXPECT_EQ(VolumePictureIndex(60.0f), -1);
}

// Cursor and volume keys fall into the same Up and Down kinds, but IsVolumeKey accepts only the
// volume keys. 0x25 stands for any other code.
TEST(VolumeSteps, KeysByKind) {
    EXPECT_EQ(ClassifyKey(KEY_CURSOR_UP), KeyKind::Up);
    EXPECT_EQ(ClassifyKey(KEY_VOLUME_UP), KeyKind::Up);
    EXPECT_EQ(ClassifyKey(KEY_CURSOR_DOWN), KeyKind::Down);
    EXPECT_EQ(ClassifyKey(KEY_VOLUME_DOWN), KeyKind::Down);
    EXPECT_EQ(ClassifyKey(0x25), KeyKind::Other);
    EXPECT_TRUE(IsVolumeKey(KEY_VOLUME_DOWN));
    EXPECT_FALSE(IsVolumeKey(KEY_CURSOR_DOWN));
}

// For every area, the picture at 2 bytes a pixel must fit DISPLAY_FRAME_BYTES and stay 4:3. It
// must also fit the surface, leaving a margin of twice VIDEO_WINDOW_LIFT when windowed.
TEST(VideoLayout, ThePictureFitsTheFrameBufferAndTheSurface) {
    const struct {
        int width, height;
        bool fullScreen;
    } areas[] = {{480, 574, false},  {240, 268, false},  {1280, 1024, true}, {1920, 1080, true},
                 {300, 2000, false}, {2000, 100, false}, {1, 1, false}};
    for (const auto& a : areas) {
        const VideoLayout l = ComputeVideoLayout(a.width, a.height, a.fullScreen);
        SCOPED_TRACE(std::to_string(a.width) + "x" + std::to_string(a.height));
        EXPECT_LE(uint64_t(l.videoWidth) * l.videoHeight * 2, DISPLAY_FRAME_BYTES);
        EXPECT_GT(l.videoWidth, 0);
        EXPECT_EQ(l.videoWidth * 3 / 4, l.videoHeight);
        const int margin = a.fullScreen ? 0 : 2 * VIDEO_WINDOW_LIFT;
        EXPECT_LE(l.videoWidth, l.screenWidth);
        EXPECT_LE(l.videoHeight + margin, l.screenHeight);
        // The surface keeps the area's shape, so it is shown undistorted.
        if (a.width >= 16 && a.height >= 40) {
            EXPECT_NEAR(double(l.screenWidth) / l.screenHeight, double(a.width) / a.height, 0.02);
        }
    }
    // A small area is used as it is, not scaled.
    const VideoLayout small = ComputeVideoLayout(240, 268, false);
    EXPECT_EQ(small.screenWidth, 240);
    EXPECT_EQ(small.videoWidth, 240);
}

// 32-bit pictures are not held to the 16-bit display frame: the surface is the area itself (full
// screen the screen's size, shown unscaled), only bounded by the largest picture the player scales.
TEST(VideoLayout, ThirtyTwoBitSurfacesHaveTheAreasSize) {
    const struct {
        int width, height;
        bool fullScreen;
    } areas[] = {{480, 574, false}, {1920, 1080, true}, {2560, 1600, true}};
    for (const auto& a : areas) {
        SCOPED_TRACE(std::to_string(a.width) + "x" + std::to_string(a.height));
        // The fourth argument, 32, selects the 32-bit path, where the surface is the area itself.
        const VideoLayout l = ComputeVideoLayout(a.width, a.height, a.fullScreen, 32);
        EXPECT_EQ(l.screenWidth, a.width);
        EXPECT_EQ(l.screenHeight, a.height);
        EXPECT_EQ(l.videoWidth * 3 / 4, l.videoHeight);
        EXPECT_LE(l.videoHeight + (a.fullScreen ? 0 : 2 * VIDEO_WINDOW_LIFT), l.screenHeight);
    }
    // An 8192x4608 full screen is scaled down to within 10% below kMaxDeepScreenPixels and keeps
    // its 16:9 shape.
    const VideoLayout huge = ComputeVideoLayout(8192, 4608, true, 32);
    EXPECT_LE(double(huge.screenWidth) * huge.screenHeight, kMaxDeepScreenPixels);
    EXPECT_GT(double(huge.screenWidth) * huge.screenHeight, kMaxDeepScreenPixels * 0.9);
    EXPECT_NEAR(double(huge.screenWidth) / huge.screenHeight, 16.0 / 9, 0.01);
}

TEST(WindowGeometry, RoundTripAndRefusals) {
    const WindowGeometry g{-5, 30, 480, 640};
    // Format followed by Parse must return the same values, including a negative x.
    const auto back = ParseWindowGeometry(FormatWindowGeometry(g));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->x, -5);
    EXPECT_EQ(back->height, 640);
    // The bad inputs are wrong field counts, a letter, an embedded space, trailing text, and sizes
    // out of range. A width of 100 and a height of 99999 are refused, while 480x640 passes.
    for (const char* bad : {"", "1,2,3", "1,2,480,640,5", "a,2,480,640", "1,2,100,640",
                            "1,2,480,99999", "1, 2,480,640", "1,2,480,640x"})
        EXPECT_FALSE(ParseWindowGeometry(bad)) << bad;
}

// The fixed handheld window where it fits; the whole usable area on a phone's screen.
TEST(WindowGeometry, PhoneScreensGetTheWholeArea) {
    // The cases put the cut at 480 wide and 800 tall: falling short in either direction makes a
    // phone screen. 0x0 counts as unknown and is not a phone.
    const struct {
        int width, height;
        bool phone;
    } screens[] = {
        {360, 720, true},     // portrait phone
        {720, 360, true},     // landscape phone: the window's 640 rows do not fit
        {479, 1024, true},    // narrower than the window
        {600, 799, true},     // portrait under 800
        {1080, 2340, false},  // a tall portrait screen holds the window
        {600, 800, false},    //
        {1280, 1024, false},  // desktop
        {800, 1024, false},   // turned desktop
        {1024, 600, true},    // the window's height does not fit
        {0, 0, false},        // unknown
    };
    const WindowGeometry stored{40, 50, 480, 640};
    for (const auto& screen : screens) {
        EXPECT_EQ(IsPhoneScreen(screen.width, screen.height), screen.phone)
            << screen.width << "x" << screen.height;
        // On a phone the fitted window is the whole area, including its (0, 30) offset. Otherwise
        // the stored geometry comes back unchanged.
        const WindowGeometry fitted =
            FitWindowToScreen(stored, ScreenArea{0, 30, screen.width, screen.height});
        const WindowGeometry expected =
            screen.phone ? WindowGeometry{0, 30, screen.width, screen.height} : stored;
        // The two geometries are compared through their formatted text.
        EXPECT_EQ(FormatWindowGeometry(fitted), FormatWindowGeometry(expected))
            << screen.width << "x" << screen.height;
    }
}

// A --help or --version anywhere wins. An empty first argument is passed over. The program's own
// name runs the menu only when it is alone and matches case-sensitively. Of several locations the
// first is taken, and an unknown scheme is refused.
TEST(ProcessModel, CommandLines) {
    struct Case {
        std::vector<const char*> arguments;  // after the program's name
        StartAction action;
        const char* offending;
        const char* location = "";
    };
    const Case cases[] = {
        {{}, StartAction::RunPlayer, ""},
        {{""}, StartAction::RunPlayer, ""},
        {{"QeloZy.exe"}, StartAction::RunMenu, ""},
        {{"", "QeloZy.exe"}, StartAction::RunMenu, ""},
        {{"--help"}, StartAction::PrintHelp, ""},
        {{"--version"}, StartAction::PrintVersion, ""},
        {{"anything", "--help"}, StartAction::PrintHelp, ""},
        {{"QeloZy.exe", "--version"}, StartAction::PrintVersion, ""},
        // Options nobody knows are refused; any other word is a location the player plays.
        {{"-h"}, StartAction::BadArguments, "-h"},
        {{"--helpme"}, StartAction::BadArguments, "--helpme"},
        {{"QeloZy.exe", "extra"}, StartAction::BadArguments, "extra"},
        {{"QeloZy.exe", "QeloZy.exe"}, StartAction::BadArguments, "QeloZy.exe"},
        {{"anything"}, StartAction::RunPlayer, "", "anything"},
        {{"qelozy.exe"}, StartAction::RunPlayer, "", "qelozy.exe"},
        {{"http://127.0.0.1:8380/video.flv"},
         StartAction::RunPlayer,
         "",
         "http://127.0.0.1:8380/video.flv"},
        {{"/v/a.flv", "/v/b.flv"}, StartAction::RunPlayer, "", "/v/a.flv"},
        {{"", "file:///v/a.flv"}, StartAction::RunPlayer, "", "file:///v/a.flv"},
        // A scheme this player does not speak, or an option among the locations.
        {{"ftp://host/a.flv"}, StartAction::BadArguments, "ftp://host/a.flv"},
        {{"a.flv", "--fullscreen"}, StartAction::BadArguments, "--fullscreen"},
    };
    for (const Case& c : cases) {
        // The program name is put first, so each case lists only what follows it.
        std::vector<const char*> argv{"QeloZy"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const StartRequest request =
            StartRequestFromArguments(static_cast<int>(argv.size()), argv.data());
        // The first argument, used only to label failures.
        const std::string shown = argv.size() > 1 ? argv[1] : "(none)";
        EXPECT_EQ(request.action, c.action) << shown;
        EXPECT_EQ(request.offending, c.offending) << shown;
        EXPECT_EQ(request.location, c.location) << shown;
    }
    EXPECT_EQ(RoleOf(StartAction::RunMenu), ProcessRole::Menu);
    EXPECT_EQ(RoleOf(StartAction::RunPlayer), ProcessRole::Player);
    EXPECT_NE(UsageText().find("--help"), std::string::npos);
    EXPECT_NE(UsageText().find("--version"), std::string::npos);
    // The version text must start with "QeloZy " and end in a newline.
    EXPECT_EQ(VersionText().rfind("QeloZy ", 0), 0u);
    EXPECT_EQ(VersionText().back(), '\n');
}

// The fields are, in order: whether the process exited, its exit code, and its signal.
ProcessExit Exited(int code) { return {true, code, 0}; }
ProcessExit Killed(int signal) { return {false, 0, signal}; }

// Only status 25 quits everything and only 0 hands over. Every other status, a signal, and the
// window failure status all restart.
TEST(ProcessModel, OnlyStatusZeroHandsOverAndOnlyQuitAllEndsThePlayer) {
    MenuRestartPolicy policy;
    EXPECT_EQ(QUIT_ALL_EXIT_STATUS, 25);
    EXPECT_EQ(policy.Decide(Exited(25), 0), MenuExitAction::QuitAll);
    EXPECT_EQ(policy.Decide(Exited(0), 0), MenuExitAction::HandOver);
    EXPECT_EQ(policy.Decide(Exited(1), 0), MenuExitAction::Restart);
    EXPECT_EQ(policy.Decide(Killed(9), 0), MenuExitAction::Restart);
    EXPECT_EQ(policy.Decide(Exited(WINDOW_FAILED_EXIT_STATUS), 0), MenuExitAction::Restart);
}

// At most three crash restarts fit within a minute. The fourth, at +3000, gives up. At +60000 the
// restart at start has left the window, so one more fits, and at +60001 the window is full again.
// start sits close to 2^32, so these ticks wrap.
TEST(ProcessModel, ACrashingMenuIsRestartedThreeTimesAMinute) {
    MenuRestartPolicy policy;
    const uint32_t start = 0xFFFFF000u;  // across the tick counter's wrap
    EXPECT_EQ(policy.Decide(Killed(11), start), MenuExitAction::Restart);
    EXPECT_EQ(policy.Decide(Killed(11), start + 1000), MenuExitAction::Restart);
    EXPECT_EQ(policy.Decide(Exited(3), start + 2000), MenuExitAction::Restart);
    EXPECT_EQ(policy.Decide(Killed(11), start + 3000), MenuExitAction::GiveUp);
    // Hand-overs and quits are not crashes and never give up.
    EXPECT_EQ(policy.Decide(Exited(0), start + 3000), MenuExitAction::HandOver);
    // A minute after the first restart there is room for one more.
    EXPECT_EQ(policy.Decide(Killed(11), start + 60000), MenuExitAction::Restart);
    // The restarts at +1000, +2000 and +60000 are all still inside the minute.
    EXPECT_EQ(policy.Decide(Killed(11), start + 60001), MenuExitAction::GiveUp);
}

}  // namespace
