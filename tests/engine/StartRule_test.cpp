// The start after a seek: a key frame to decode from and 300 ms of sound from the target queued,
// not the first start's full queue.
#include "engine/StartRule.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds a video packet info with only its kind, frame type and timestamp set; the other fields
// keep MediaPacketInfo's defaults.
MediaPacketInfo Video(uint32_t ms, bool key) {
    MediaPacketInfo info;
    info.kind = PACKET_VIDEO;
    info.frameTypeIndex = key ? FRAME_KEY : FRAME_INTER;
    info.timestamp = ms;
    return info;
}

MediaPacketInfo Sound(uint32_t ms) {
    MediaPacketInfo info;
    info.kind = PACKET_AUDIO;
    info.timestamp = ms;
    return info;
}

// Against the 5000 ms target, sound must reach 300 ms past it, inclusive: 5300 is ready, 5299 is
// not. Ready also needs more packets queued than kUnderrun: 20 passes, while 15, equal to it,
// fails.
TEST(StartRuleTest, StartsOnceAKeyFrameAndEnoughSoundAreQueued) {
    constexpr uint32_t kTarget = 5000;
    constexpr uint32_t kUnderrun = 15;
    // queued is the packet count handed to Ready, ended says the data ran out, and ready is the
    // expected answer.
    struct Case {
        const char* name;
        std::vector<MediaPacketInfo> packets;
        uint32_t queued;
        bool ended;
        bool ready;
    };
    // Without sound, pictures must reach a second past the target (6000 ready, 5900 not). Sound
    // alone at 5300 suffices with no video at all. Once ended, a lone key frame with 2 queued is
    // enough.
    const Case cases[] = {
        {"key frame and 300 ms of sound",
         {Video(4000, true), Sound(4990), Sound(5300)},
         20,
         false,
         true},
        {"sound short of 300 ms past the target",
         {Video(4000, true), Sound(4990), Sound(5299)},
         20,
         false,
         false},
        {"no key frame yet", {Video(4000, false), Sound(5400)}, 20, false, false},
        {"too few packets to play on", {Video(4000, true), Sound(5400)}, kUnderrun, false, false},
        {"the data ended", {Video(4000, true)}, 2, true, true},
        {"a configuration is no key frame",
         {[] {
              // A key frame marked as configuration does not count as the frame to decode from, so
              // sound at 5400 is not enough.
              MediaPacketInfo config = Video(4000, true);
              config.role = ROLE_CONFIGURATION;
              return config;
          }(),
          Sound(5400)},
         20,
         false,
         false},
        {"no sound: pictures a second past the target",
         {Video(4000, true), Video(6000, false)},
         20,
         false,
         true},
        {"no sound: pictures not far enough",
         {Video(4000, true), Video(5900, false)},
         20,
         false,
         false},
        {"sound only", {Sound(5000), Sound(5300)}, 20, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartRule rule;
        // Ready is false before Begin even when ended is true, and false again after End.
        EXPECT_FALSE(rule.Ready(c.queued, kUnderrun, c.ended));  // not begun: never
        rule.Begin(kTarget);
        for (const MediaPacketInfo& info : c.packets) rule.NotePacket(info);
        EXPECT_EQ(rule.Ready(c.queued, kUnderrun, c.ended), c.ready);
        rule.End();
        EXPECT_FALSE(rule.Ready(c.queued, kUnderrun, c.ended));
    }
}

// A live stream's start takes its target from the first coded frame; going on after running dry
// needs no key frame, a fresh start does.
TEST(StartRuleTest, LiveStartsTakeTheFirstFrameAsTarget) {
    constexpr uint32_t kUnderrun = 15;
    struct Case {
        const char* name;
        bool needKeyFrame;
        std::vector<MediaPacketInfo> packets;
        bool ready;
    };
    // The configuration at 90000 sets no target. In the case holding only it, Ready stays false
    // until the data ends.
    MediaPacketInfo config = Video(90000, true);
    config.role = ROLE_CONFIGURATION;
    // The target is the first coded video frame, not earlier sound: after Sound(80000),
    // Video(90000) makes the target 90000, and Sound(90300) meets it.
    const Case cases[] = {
        {"key frame first, 300 ms of sound after it",
         true,
         {config, Video(90000, true), Sound(90010), Sound(90300)},
         true},
        {"sound short of 300 ms past the first frame",
         true,
         {Video(90000, true), Sound(90010), Sound(90299)},
         false},
        {"the first frame sets the target, not a later key frame",
         true,
         {Sound(80000), Video(90000, true), Sound(90300)},
         true},
        {"a fresh start waits for a key frame",
         true,
         {Video(90000, false), Sound(90000), Sound(90400)},
         false},
        {"going on needs no key frame",
         false,
         {Video(90000, false), Sound(90000), Sound(90400)},
         true},
        {"no frame yet: no target", false, {config}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartRule rule;
        // With needKeyFrame false, as when going on after running dry, an inter frame at 90000
        // plus sound to 90400 is enough.
        rule.BeginAtFirstFrame(c.needKeyFrame);
        for (const MediaPacketInfo& info : c.packets) rule.NotePacket(info);
        EXPECT_EQ(rule.Ready(20, kUnderrun, false), c.ready);
        // In every case, including one with no target, ended makes Ready true.
        EXPECT_TRUE(rule.Ready(20, kUnderrun, true));  // the data ended: start with what there is
    }
}

}  // namespace
