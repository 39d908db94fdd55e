// The player's steps without its playback thread: packet ring, packets, immediate decoding.
#include "engine/Player.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/EngineBuffers.h"
#include "engine/PacketRing.h"
#include "engine/PlaybackStats.h"
#include "platform/MainWindowMessages.h"
#include "stream/StreamBuffer.h"
#include "stream/TuningConfig.h"
#include "support/FakePlayerParts.h"

namespace {

// What the main window is told, through the handler the shell installs.
class MainWindowRecorder {
  public:
    MainWindowRecorder() {
        const auto record = [this](uint32_t message, intptr_t) { messages.push_back(message); };
        SetMainWindowHandler(record, record);
    }
    ~MainWindowRecorder() { SetMainWindowHandler(nullptr, nullptr); }
    std::vector<uint32_t> messages;
};

class PlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetTuningDefaults();
        ASSERT_TRUE(AllocateEngineBuffers());
        if (!g_packetRing.base) g_packetRingMarker = PACKET_RING_MARKER_STARTUP;
        SetStreamCompleteState(1u << 20);
        g_playbackStats.Reset();
    }

    std::unique_ptr<FakePlayerUnderTest> MakePlayer() {
        auto player = std::make_unique<FakePlayerUnderTest>(&pipeline, &parser, counters);
        pipeline.player = player.get();
        return player;
    }

    FakePlayerCounters counters;
    FakePlayerListener listener;
    FakePlayerPipeline pipeline{&listener};
    FakePlayerParser parser{{}};
};

TEST_F(PlayerTest, PacketRingIsAllocatedByTheFirstPlayerOnlyAndReusedAfterwards) {
    ReleasePacketRing();
    g_packetRingMarker = 0;
    MakePlayer();
    EXPECT_EQ(g_packetRing.base, nullptr) << "allocated without the start-up marker";

    g_packetRingMarker = PACKET_RING_MARKER_STARTUP;
    auto first = MakePlayer();
    EXPECT_EQ(g_packetRingMarker, PACKET_RING_MARKER_ALLOCATED);
    PacketEntry* const base = g_packetRing.base;
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(g_packetRing.capacity, PACKET_RING_CAPACITY);
    for (uint32_t i = 0; i < PACKET_RING_CAPACITY; ++i) ASSERT_EQ(base[i].data, nullptr);
    first.reset();

    auto second = MakePlayer();
    auto third = MakePlayer();
    EXPECT_EQ(g_packetRing.base, base);
    EXPECT_EQ(g_packetRingMarker, PACKET_RING_MARKER_ALLOCATED);
}

TEST_F(PlayerTest, AddPacketAppendsEntriesInOrder) {
    auto player = MakePlayer();
    const uint8_t video[4] = {1, 2, 3, 4};
    const uint8_t audio[2] = {9, 9};
    ASSERT_EQ(player->AddPacket(video, 4, PACKET_VIDEO, 0, 2, 0x01020304u), 0);
    ASSERT_EQ(player->AddPacket(audio, 2, PACKET_AUDIO, 2, 0, 40), 0);

    const PacketEntry& v = g_packetRing.base[0];
    EXPECT_EQ(v.data, video);
    EXPECT_EQ(v.length, 4u);
    EXPECT_EQ(v.sequence, 0u);
    EXPECT_EQ(v.kind, PACKET_VIDEO);
    EXPECT_EQ(v.frameTypeIndex, 2);
    EXPECT_EQ(v.codecIndex, 0);
    EXPECT_EQ(v.timestamp, 0x01020304u);
    const PacketEntry& a = g_packetRing.base[1];
    EXPECT_EQ(a.data, audio);
    EXPECT_EQ(a.sequence, 1u);
    EXPECT_EQ(a.kind, PACKET_AUDIO);
    EXPECT_EQ(a.codecIndex, 2);
    EXPECT_EQ(g_playbackStats.videoPackets.load(), 1u);
    EXPECT_EQ(g_playbackStats.audioPackets.load(), 1u);
}

TEST_F(PlayerTest, AddPacketWithoutRingRefuses) {
    ReleasePacketRing();
    g_packetRingMarker = PACKET_RING_MARKER_ALLOCATED;  // an allocation that failed earlier
    auto player = MakePlayer();
    const uint8_t data[1] = {0};
    EXPECT_EQ(player->AddPacket(data, 1, PACKET_VIDEO, 0, 0, 0), -1);
    g_packetRingMarker = PACKET_RING_MARKER_STARTUP;
    EnsurePacketRing();
    ASSERT_NE(g_packetRing.base, nullptr);
}

TEST_F(PlayerTest, DecodeNowDecodesScalesAndDrawsAtOnce) {
    auto player = MakePlayer();
    ASSERT_EQ(player->CreateRenderers(), 0);
    const uint8_t sample[8] = {};
    MainWindowRecorder mainWindow;

    EXPECT_EQ(player->DecodeVideoNow(sample, sizeof(sample), 0, 0), 0);
    EXPECT_EQ(counters.draws.load(), 1u);
    // Opening the video decoder tells the main window once.
    EXPECT_EQ(mainWindow.messages, std::vector<uint32_t>{WM_SHOW_BLANK_PAGE});
    EXPECT_EQ(g_displayWidth.load(), 240);
    EXPECT_EQ(g_displayHeight.load(), 180);
    // The 16x16 picture of 0x5A5A was scaled over the whole area.
    const auto* pixels = reinterpret_cast<const uint16_t*>(g_engineBuffers.displayFrame);
    EXPECT_EQ(pixels[0], 0x5A5A);
    EXPECT_EQ(pixels[240 * 180 - 1], 0x5A5A);

    // A skipped inter frame is decoded but neither converted nor drawn.
    EXPECT_EQ(player->DecodeVideoNow(sample, sizeof(sample), 1, 1), ERR_NO_OUTPUT);
    EXPECT_EQ(counters.videoDecodes.load(), 2u);
    EXPECT_EQ(counters.draws.load(), 1u);
    EXPECT_EQ(mainWindow.messages, std::vector<uint32_t>{WM_SHOW_BLANK_PAGE});

    EXPECT_EQ(player->DecodeAudioNow(sample, sizeof(sample), 2, 0), 0);
    EXPECT_EQ(counters.audioWrites.load(), 1u);
}

TEST_F(PlayerTest, SamplesWithoutDecoderAreRefused) {
    auto player = MakePlayer();
    ASSERT_EQ(player->CreateRenderers(), 0);
    const uint8_t sample[8] = {};
    for (int format : {0, 1, 3, 4})
        EXPECT_EQ(player->DecodeAudioNow(sample, sizeof(sample), format, 0), ERR_NO_AUDIO_DECODER);
    EXPECT_EQ(counters.audioDecodes.load(), 0u);
    EXPECT_EQ(counters.audioWrites.load(), 0u);
}

TEST_F(PlayerTest, VideoStaysOffAfterTheDecoderFailedToOpenWhileAudioGoesOn) {
    auto player = MakePlayer();
    ASSERT_EQ(player->CreateRenderers(), 0);
    counters.videoOpenResult.store(ERR_CODEC_OPEN);
    const uint8_t sample[8] = {};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(player->DecodeVideoNow(sample, sizeof(sample), 0, 0), ERR_CODEC_OPEN);
    EXPECT_EQ(counters.videoDecodersMade.load(), 1u);
    EXPECT_EQ(counters.videoDecodes.load(), 0u);
    EXPECT_EQ(counters.draws.load(), 0u);
    EXPECT_EQ(player->DecodeAudioNow(sample, sizeof(sample), 2, 0), 0);
}

TEST_F(PlayerTest, RendererFailureIsReturnedAndLeavesNoRenderer) {
    FakePlayerUnderTest player(&pipeline, &parser, counters, nullptr, -1);
    EXPECT_EQ(player.CreateRenderers(), -1);
    EXPECT_EQ(player.VideoRenderer(), nullptr);
    EXPECT_EQ(player.AudioRenderer(), nullptr);
}

TEST_F(PlayerTest, StopMarksTheStreamStoppedAndErrorsReachTheListenerOnce) {
    auto player = MakePlayer();
    g_streamBuffer.stopRequested.store(0);
    player->OnError(ERR_VIDEO_CODEC, 5);
    EXPECT_EQ(player->State(), PLAYER_STOPPED);
    EXPECT_NE(g_streamBuffer.stopRequested.load(), 0);
    EXPECT_EQ(listener.errors.load(), 1);
    EXPECT_EQ(listener.errorCode.load(), ERR_VIDEO_CODEC);
    EXPECT_EQ(listener.errorArgument.load(), 5);
}

TEST_F(PlayerTest, QueuedMessagesAreKeptUntilThePlayerIsDestroyed) {
    const size_t before = TrackedBlockCount();
    {
        auto player = MakePlayer();
        const uint8_t data[100] = {};
        EXPECT_EQ(player->QueueVideoMessage(data, sizeof(data)), 0);
        EXPECT_EQ(player->QueueAudioMessage(data, 10), 0);
        EXPECT_GT(TrackedBlockCount(), before);
    }
    EXPECT_EQ(TrackedBlockCount(), before);
}

}  // namespace
