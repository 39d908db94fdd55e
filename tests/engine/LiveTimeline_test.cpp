// A live stream's stamps after a publisher restart or a reconnection: each kind goes on from its
// own last stamp, with no gap and no step back.
#include "engine/LiveTimeline.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds a packet with only its kind, role and stamp set. The role defaults to a coded frame, so
// only the configuration case passes another role.
MediaPacketInfo Packet(uint8_t kind, uint32_t ms, uint8_t role = ROLE_CODED_FRAME) {
    MediaPacketInfo info;
    info.kind = kind;
    info.role = role;
    info.timestamp = ms;
    return info;
}

// Worked from the expected values: after 9000 and 9040, the stamp 0 is a step back. It maps to
// 9040 plus the last step of 40, giving 9080, and later stamps go on from there. When the step
// before a jump is 500, which is taken as unusual, kDefaultStepMs is used instead.
TEST(LiveTimelineTest, EachKindGoesOnFromItsLastStamp) {
    struct Case {
        const char* name;
        std::vector<MediaPacketInfo> packets;
        // mapped lists what Map returns for each packet in order. jumps is the count Jumps reports
        // after all packets.
        std::vector<uint32_t> mapped;
        uint32_t jumps;
    };
    const Case cases[] = {
        {"no jump keeps the stamps",
         {Packet(PACKET_VIDEO, 5000), Packet(PACKET_AUDIO, 5010), Packet(PACKET_VIDEO, 5040),
          Packet(PACKET_VIDEO, 6040)},
         {5000, 5010, 5040, 6040},
         0},
        {"the publisher started again at zero",
         {Packet(PACKET_VIDEO, 9000), Packet(PACKET_VIDEO, 9040), Packet(PACKET_VIDEO, 0),
          Packet(PACKET_VIDEO, 40)},
         {9000, 9040, 9080, 9120},
         1},
        {"a step back within a second is a jump too",
         {Packet(PACKET_AUDIO, 4700), Packet(PACKET_AUDIO, 4723), Packet(PACKET_AUDIO, 3550),
          Packet(PACKET_AUDIO, 3573)},
         {4700, 4723, 4746, 4769},
         1},
        {"far ahead",
         {Packet(PACKET_AUDIO, 100), Packet(PACKET_AUDIO, 126), Packet(PACKET_AUDIO, 90000)},
         {100, 126, 152},
         1},
        {"a second ahead is no jump",
         {Packet(PACKET_AUDIO, 100), Packet(PACKET_AUDIO, 1100)},
         {100, 1100},
         0},
        {"kinds are re-based apart: video goes on, sound jumps",
         {Packet(PACKET_VIDEO, 4720), Packet(PACKET_AUDIO, 4700), Packet(PACKET_AUDIO, 3550),
          Packet(PACKET_VIDEO, 4760)},
         {4720, 4700, 4720, 4760},
         1},
        {"configurations take their kind's clock and change nothing",
         {Packet(PACKET_VIDEO, 8000), Packet(PACKET_VIDEO, 0, ROLE_CONFIGURATION),
          Packet(PACKET_VIDEO, 8040)},
         {8000, 8000, 8040},
         0},
        {"an unusual step gives the default step",
         {Packet(PACKET_VIDEO, 1000), Packet(PACKET_VIDEO, 1500), Packet(PACKET_VIDEO, 0)},
         {1000, 1500, 1500 + LiveTimeline::kDefaultStepMs},
         1},
        {"across the 32-bit wrap",
         {Packet(PACKET_AUDIO, 0xFFFFFFF0u), Packet(PACKET_AUDIO, 0x10)},
         {0xFFFFFFF0u, 0x10},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh timeline per case keeps each kind's last stamp and the jump count from carrying
        // over between cases.
        LiveTimeline timeline;
        std::vector<uint32_t> mapped;
        for (const MediaPacketInfo& info : c.packets) mapped.push_back(timeline.Map(info));
        EXPECT_EQ(mapped, c.mapped);
        EXPECT_EQ(timeline.Jumps(), c.jumps);
    }
}

}  // namespace
