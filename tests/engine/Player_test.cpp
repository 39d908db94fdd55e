// The player's steps without its playback thread: packet ring, packets, immediate decoding.
#include "engine/Player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/EngineBuffers.h"
#include "engine/PacketRing.h"
#include "engine/PlaybackSession.h"
#include "stream/TuningConfig.h"
#include "support/FakePlayerParts.h"

namespace {

// Sets only kind, codec, frame type and timestamp; role, composition offset and format bits keep
// MediaPacketInfo's defaults.
MediaPacketInfo Info(uint8_t kind, uint8_t codec, uint8_t frameType, uint32_t timestamp) {
    MediaPacketInfo info;
    info.kind = kind;
    info.codec = codec;
    info.frameTypeIndex = frameType;
    info.timestamp = timestamp;
    return info;
}

class PlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        session = PlaybackSession::Create(Tuning{});
        ASSERT_NE(session, nullptr);
        session->stream.SetStreamCompleteState(1u << 20);
    }

    // Each call repoints the fake pipeline at the new player, so only the newest player gets the
    // pipeline's calls.
    std::unique_ptr<FakePlayerUnderTest> MakePlayer(PlaybackSession* in = nullptr) {
        auto player = std::make_unique<FakePlayerUnderTest>(in ? *in : *session, &pipeline, &parser,
                                                            counters);
        pipeline.player = player.get();
        return player;
    }

    std::unique_ptr<PlaybackSession> session;
    FakePlayerCounters counters;
    FakePlayerEvents events;
    FakePlayerPipeline pipeline{&events};
    // No packets: these tests feed the player directly instead of going through the parser.
    FakePlayerParser parser{{}};
};

TEST_F(PlayerTest, EverySessionHasItsOwnZeroedPacketRingThatItsPlayersShare) {
    const PacketRing& ring = session->packets;
    ASSERT_NE(ring.base, nullptr);
    EXPECT_EQ(ring.capacity, PACKET_RING_CAPACITY);
    // Every slot starts with a null data pointer, which the checks below use to tell an untouched
    // slot.
    for (uint32_t i = 0; i < PACKET_RING_CAPACITY; ++i) ASSERT_EQ(ring.base[i].data, nullptr);

    const std::unique_ptr<PlaybackSession> other = PlaybackSession::Create(Tuning{});
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other->packets.base, ring.base);

    const uint8_t first[1] = {1};
    const uint8_t second[1] = {2};
    // The temporary player is destroyed at the end of this statement, yet its entry stays in the
    // ring, which belongs to the session.
    MakePlayer()->AddPacket(first, 1, Info(PACKET_VIDEO, 0, 0, 0));
    EXPECT_EQ(ring.base[0].data, first);
    // A later player of the session takes the same ring; another session's stays untouched.
    MakePlayer()->AddPacket(second, 1, Info(PACKET_VIDEO, 0, 0, 0));
    // Also slot 0: a new player writes from the start of the ring, not after the previous player's
    // entry.
    EXPECT_EQ(ring.base[0].data, second);
    EXPECT_EQ(other->packets.base[0].data, nullptr);
}

TEST_F(PlayerTest, WithoutItsMemoryASessionIsNotMadeAndAPlayerAddsNothing) {
    Tuning noRing;
    noRing.values.PLAYER_BUFFER_SIZE = 0;
    // A buffer size of 0 makes Create return null instead of a session without a ring.
    EXPECT_EQ(PlaybackSession::Create(noRing), nullptr);

    // Built directly rather than through Create, so its ring has no memory and AddPacket returns
    // -1.
    PlaybackSession unallocated{Tuning{}};
    auto player = MakePlayer(&unallocated);
    const uint8_t data[1] = {0};
    EXPECT_EQ(player->AddPacket(data, 1, Info(PACKET_VIDEO, 0, 0, 0)), -1);
}

TEST_F(PlayerTest, AddPacketAppendsEntriesInOrder) {
    auto player = MakePlayer();
    const uint8_t video[4] = {1, 2, 3, 4};
    const uint8_t audio[2] = {9, 9};
    // Each entry gets the next sequence number (0, then 1, and so on) in the order of the
    // AddPacket calls.
    ASSERT_EQ(player->AddPacket(video, 4, Info(PACKET_VIDEO, 0, 2, 0x01020304u)), 0);
    ASSERT_EQ(player->AddPacket(audio, 2, Info(PACKET_AUDIO, 2, 0, 40)), 0);
    // The whole description travels with the sample, for the decoder of its codec.
    MediaPacketInfo avc = Info(PACKET_VIDEO, VIDEO_AVC, FRAME_KEY, 80);
    avc.role = ROLE_CONFIGURATION;
    // The negative offset is kept as given; PresentationTime adds it to the timestamp, giving 80 -
    // 0x800000 below.
    avc.compositionOffset = -0x800000;
    MediaPacketInfo aac = Info(PACKET_AUDIO, AUDIO_AAC, 0, 90);
    aac.role = ROLE_CODED_FRAME;
    aac.formatBits = 0x0F;
    ASSERT_EQ(player->AddPacket(video, 3, avc), 0);
    ASSERT_EQ(player->AddPacket(audio, 1, aac), 0);

    const PacketEntry& v = session->packets.base[0];
    // The entry holds the caller's pointer itself (equal addresses), not a copy of the bytes.
    EXPECT_EQ(v.data, video);
    EXPECT_EQ(v.length, 4u);
    EXPECT_EQ(v.sequence, 0u);
    EXPECT_EQ(v.info.kind, PACKET_VIDEO);
    EXPECT_EQ(v.info.frameTypeIndex, 2);
    EXPECT_EQ(v.info.codec, 0);
    EXPECT_EQ(v.info.timestamp, 0x01020304u);
    const PacketEntry& a = session->packets.base[1];
    EXPECT_EQ(a.data, audio);
    EXPECT_EQ(a.sequence, 1u);
    EXPECT_EQ(a.info.kind, PACKET_AUDIO);
    EXPECT_EQ(a.info.codec, 2);
    const PacketEntry& c = session->packets.base[2];
    EXPECT_EQ(c.length, 3u);
    EXPECT_EQ(c.info.codec, VIDEO_AVC);
    EXPECT_EQ(c.info.role, ROLE_CONFIGURATION);
    EXPECT_EQ(c.info.compositionOffset, -0x800000);
    EXPECT_EQ(c.info.PresentationTime(), 80 - 0x800000);
    const PacketEntry& d = session->packets.base[3];
    EXPECT_EQ(d.info.codec, AUDIO_AAC);
    EXPECT_EQ(d.info.formatBits, 0x0F);
    EXPECT_EQ(d.info.timestamp, 90u);
    // Counted by kind: two video and two audio packets, whatever their codec or role.
    EXPECT_EQ(session->stats.videoPackets.load(), 2u);
    EXPECT_EQ(session->stats.audioPackets.load(), 2u);
}

TEST_F(PlayerTest, DecodeNowDecodesScalesAndDrawsAtOnce) {
    auto player = MakePlayer();
    ASSERT_EQ(player->CreateRenderers(), 0);
    const uint8_t sample[8] = {};

    EXPECT_EQ(player->DecodeVideoNow(sample, sizeof(sample), 0, 0), 0);
    // Drawn as a frame of the renderer's area (the fake takes only 240x180 frames).
    EXPECT_EQ(counters.draws.load(), 1u);
    // Opening the video decoder tells of the first picture once.
    EXPECT_EQ(events.firstPictures.load(), 1);
    // The 16x16 picture of 0x5A5A was scaled over the whole area.
    const auto* pixels = reinterpret_cast<const uint16_t*>(session->buffers.displayFrame);
    // The first and the last pixel of the 240x180 area both hold the fake's value, so the scaling
    // reached both ends of the frame.
    EXPECT_EQ(pixels[0], 0x5A5A);
    EXPECT_EQ(pixels[240 * 180 - 1], 0x5A5A);

    // A skipped inter frame is decoded but neither converted nor drawn.
    EXPECT_EQ(player->DecodeVideoNow(sample, sizeof(sample), 1, 1), ERR_NO_OUTPUT);
    // The count reaches 2, so the skipped frame still went through the decoder.
    EXPECT_EQ(counters.videoDecodes.load(), 2u);
    EXPECT_EQ(counters.draws.load(), 1u);
    EXPECT_EQ(events.firstPictures.load(), 1);

    // Audio decoding and writing go on regardless of the video calls above.
    EXPECT_EQ(player->DecodeAudioNow(sample, sizeof(sample), 2, 0), 0);
    EXPECT_EQ(counters.audioWrites.load(), 1u);
}

// A display change hands the player a new area: later frames are scaled to it.
TEST_F(PlayerTest, ADisplayChangeScalesLaterFramesToTheNewArea) {
    auto player = MakePlayer();
    ASSERT_EQ(player->CreateRenderers(), 0);
    const uint8_t sample[8] = {};
    ASSERT_EQ(player->DecodeVideoNow(sample, sizeof(sample), 0, 0), 0);

    // A new area of 120x90 at 16 bits, which is 10800 pixels.
    player->SetDisplayArea(120, 90, 16);
    // Cleared so that any pixel past the new area shows whether the scaler wrote beyond it.
    std::fill(session->buffers.displayFrame, session->buffers.displayFrame + DISPLAY_FRAME_BYTES,
              0);
    EXPECT_EQ(player->DecodeVideoNow(sample, sizeof(sample), 0, 0), 0);
    const auto* pixels = reinterpret_cast<const uint16_t*>(session->buffers.displayFrame);
    // Pixel 10799, the last of the new area, holds the picture; pixel 10800, the first past it,
    // stays 0.
    EXPECT_EQ(pixels[120 * 90 - 1], 0x5A5A);
    EXPECT_EQ(pixels[120 * 90], 0);
    // The area is not the renderer's any more: the fake refuses the smaller frame.
    EXPECT_EQ(counters.draws.load(), 1u);
}

TEST_F(PlayerTest, SamplesWithoutDecoderAreRefused) {
    auto player = MakePlayer();
    ASSERT_EQ(player->CreateRenderers(), 0);
    const uint8_t sample[8] = {};
    const int others[] = {AUDIO_PCM_PLATFORM, AUDIO_ADPCM,      AUDIO_NELLYMOSER_8K,
                          AUDIO_NELLYMOSER,   AUDIO_PCM_LE,     AUDIO_NELLYMOSER_16K,
                          AUDIO_G711_ALAW,    AUDIO_G711_MULAW, AUDIO_AAC,
                          AUDIO_SPEEX,        AUDIO_MP3_8K};
    for (int format : others)
        EXPECT_EQ(player->DecodeAudioNow(sample, sizeof(sample), format, 0), ERR_NO_AUDIO_DECODER);
    EXPECT_EQ(counters.audioDecodes.load(), 0u);
    EXPECT_EQ(counters.audioWrites.load(), 0u);
    // Once the MP3 decoder is open, another codec's samples still never reach it.
    ASSERT_EQ(player->DecodeAudioNow(sample, sizeof(sample), AUDIO_MP3, 0), 0);
    EXPECT_EQ(counters.audioDecodes.load(), 1u);
    for (int format : others)
        EXPECT_EQ(player->DecodeAudioNow(sample, sizeof(sample), format, 0), ERR_NO_AUDIO_DECODER);
    EXPECT_EQ(counters.audioDecodes.load(), 1u);
    EXPECT_EQ(counters.audioWrites.load(), 1u);
}

TEST_F(PlayerTest, VideoStaysOffAfterTheDecoderFailedToOpenWhileAudioGoesOn) {
    auto player = MakePlayer();
    ASSERT_EQ(player->CreateRenderers(), 0);
    // Set before the first video sample, so the decoder's open fails.
    counters.videoOpenResult.store(ERR_CODEC_OPEN);
    const uint8_t sample[8] = {};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(player->DecodeVideoNow(sample, sizeof(sample), 0, 0), ERR_CODEC_OPEN);
    // Only one decoder is made for three samples: after the failed open, later samples return
    // ERR_CODEC_OPEN without another attempt.
    EXPECT_EQ(counters.videoDecodersMade.load(), 1u);
    EXPECT_EQ(counters.videoDecodes.load(), 0u);
    EXPECT_EQ(counters.draws.load(), 0u);
    EXPECT_EQ(events.firstPictures.load(), 0);
    // Audio still decodes after the video decoder failed to open.
    EXPECT_EQ(player->DecodeAudioNow(sample, sizeof(sample), 2, 0), 0);
}

TEST_F(PlayerTest, RendererFailureIsReturnedAndLeavesNoRenderer) {
    // With -1 the fake's renderer creation fails; CreateRenderers passes that result on and keeps
    // neither renderer.
    FakePlayerUnderTest player(*session, &pipeline, &parser, counters, nullptr, -1);
    EXPECT_EQ(player.CreateRenderers(), -1);
    EXPECT_EQ(player.VideoRenderer(), nullptr);
    EXPECT_EQ(player.AudioRenderer(), nullptr);
}

TEST_F(PlayerTest, StopMarksTheStreamStoppedAndErrorsReachTheEventsOnce) {
    auto player = MakePlayer();
    StreamBuffer& stream = session->stream.buffer;
    // Cleared first, so the check below shows that OnError set it.
    stream.stopRequested.store(0);
    // One call stops the player, asks the stream to stop, reports the code and argument to the
    // events, and records the code in the session stats.
    player->OnError(ERR_VIDEO_CODEC, 5);
    EXPECT_EQ(player->State(), PLAYER_STOPPED);
    EXPECT_NE(stream.stopRequested.load(), 0);
    EXPECT_EQ(events.errors.load(), 1);
    EXPECT_EQ(events.errorCode.load(), ERR_VIDEO_CODEC);
    EXPECT_EQ(events.errorArgument.load(), 5);
    EXPECT_EQ(session->stats.lastError.load(), ERR_VIDEO_CODEC);
}

TEST_F(PlayerTest, QueuedMessagesAreKeptUntilThePlayerIsDestroyed) {
    // The number of tracked memory blocks before the player exists; the queued messages add
    // blocks.
    const size_t before = TrackedBlockCount();
    {
        auto player = MakePlayer();
        const uint8_t data[100] = {};
        EXPECT_EQ(player->QueueVideoMessage(data, sizeof(data)), 0);
        EXPECT_EQ(player->QueueAudioMessage(data, 10), 0);
        // The added blocks stay held while the player lives.
        EXPECT_GT(TrackedBlockCount(), before);
    }
    // Back to the starting count once the player is destroyed at the end of the scope.
    EXPECT_EQ(TrackedBlockCount(), before);
}

}  // namespace
