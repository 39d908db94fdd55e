// The player's playback thread with fakes: pacing, start rule, frame skipping, stop and pause.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/EngineBuffers.h"
#include "engine/PacketRing.h"
#include "engine/PlaybackStats.h"
#include "engine/Player.h"
#include "platform/Tick.h"
#include "stream/StreamBuffer.h"
#include "stream/TuningConfig.h"
#include "support/FakePlayerParts.h"
#include "support/WaitUntil.h"

namespace {

// The volume the shell's indicator would show each time the engine asks for a redraw.
struct VolumeIndicator {
    std::mutex lock;
    std::vector<float> shown;

    static void Refresh();
    std::vector<float> Shown() {
        std::lock_guard guard(lock);
        return shown;
    }
};
VolumeIndicator volumeIndicator;

void VolumeIndicator::Refresh() {
    std::lock_guard guard(volumeIndicator.lock);
    volumeIndicator.shown.push_back(g_volumePercent.load());
}

// Lowered by two steps while playing, the idle value once playback ended.
const std::vector<float> kVolumeShownByAPlayback = {50.0f, 333.0f};

// One video played by a FakePlayerUnderTest on its own play thread.
class PlayerRun {
  public:
    explicit PlayerRun(std::vector<FakePlayerPacket> packets, Window* fullScreenWindow = nullptr,
                       uint32_t audioBlockMs = 24)
        : pipeline_(&listener), parser(std::move(packets)) {
        player.reset(new FakePlayerUnderTest(&pipeline_, &parser, counters, fullScreenWindow, 0,
                                             audioBlockMs));
        pipeline_.player = player.get();
        parser.sink = player.get();
        EXPECT_EQ(player->CreateRenderers(), 0);
    }
    ~PlayerRun() {
        if (thread_.joinable()) {
            player->Stop();
            thread_.join();
        }
    }

    void Start() {
        startTick = GetTickCountMs();
        thread_ = std::thread([this] {
            player->Play();
            returnTick.store(GetTickCountMs());
            returned.store(true);
        });
    }
    // Waits for Play to return, noting when the player first played; false on time-out.
    bool WaitForEnd(uint32_t timeoutMs) {
        while (!returned.load()) {
            if (playingTick == 0 && player->State() == PLAYER_PLAYING)
                playingTick = GetTickCountMs();
            if (static_cast<int32_t>(GetTickCountMs() - startTick) >
                static_cast<int32_t>(timeoutMs))
                return false;
            SleepMs(2);
        }
        thread_.join();
        return true;
    }
    bool WaitFor(const std::atomic<uint32_t>& counter, uint32_t atLeast,
                 uint32_t timeoutMs = 5000) {
        const uint32_t start = GetTickCountMs();
        while (counter.load() < atLeast) {
            if (GetTickCountMs() - start > timeoutMs) return false;
            SleepMs(5);
        }
        return true;
    }
    int32_t PlayingMs() const { return static_cast<int32_t>(returnTick.load() - playingTick); }

    FakePlayerCounters counters;
    FakePlayerListener listener;

  private:
    FakePlayerPipeline pipeline_;

  public:
    FakePlayerParser parser;
    std::unique_ptr<FakePlayerUnderTest> player;
    uint32_t startTick = 0;
    uint32_t playingTick = 0;
    std::atomic<uint32_t> returnTick{0};
    std::atomic<bool> returned{false};

  private:
    std::thread thread_;
};

class PlayerThreadedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetTuningDefaults();
        ASSERT_TRUE(AllocateEngineBuffers());
        if (!g_packetRing.base) g_packetRingMarker = PACKET_RING_MARKER_STARTUP;
        SetStreamCompleteState(1u << 20);
        g_playbackStats.Reset();
        g_reopenAudioOnResume.store(false);
        {
            std::lock_guard guard(volumeIndicator.lock);
            volumeIndicator.shown.clear();
        }
        SetVolumeIndicatorHandler(&VolumeIndicator::Refresh);
    }
    void TearDown() override {
        SetVolumeIndicatorHandler(nullptr);
        SetTuningDefaults();
    }
};

uint32_t CountVideo(const std::vector<FakePlayerPacket>& packets) {
    uint32_t n = 0;
    for (const auto& p : packets) n += p.kind == PACKET_VIDEO;
    return n;
}

TEST_F(PlayerThreadedTest, TenSecondsOfAudioAndVideoPlayInTenSecondsWithVideoNeverAhead) {
    const auto packets = MakeFakePlayerStream(10000);
    const uint32_t frames = CountVideo(packets);
    PlayerRun run(packets);
    run.Start();
    ASSERT_TRUE(run.WaitForEnd(20000));

    EXPECT_NEAR(run.PlayingMs(), 10000, 500);
    EXPECT_EQ(run.counters.videoDecodes.load(), frames);
    EXPECT_EQ(run.counters.audioWrites.load(), packets.size() - frames);
    EXPECT_EQ(run.counters.draws.load(), (frames + 4) / 5);
    const int32_t lead = g_playbackStats.maxVideoLeadMs.load();
    EXPECT_NE(lead, INT32_MIN) << "no frame was paced by the audio";
    EXPECT_LT(lead, PLAYER_MAX_VIDEO_LEAD_MS);
    EXPECT_GT(run.listener.audioDone.load(), 0u);
    EXPECT_EQ(run.listener.errors.load(), 0);
    EXPECT_EQ(run.player->State(), PLAYER_STOPPED);
    EXPECT_EQ(volumeIndicator.Shown(), kVolumeShownByAPlayback);
}

TEST_F(PlayerThreadedTest, DrawsEveryNthFrameOrNoneWhileAudioPlays) {
    struct Case {
        int skipEvery;
        int skipBlitting;
        uint32_t expectedDraws;  // of 50 frames
    };
    const Case cases[] = {{5, 0, 10}, {1, 0, 50}, {3, 0, 17}, {0, 0, 50}, {5, 1, 0}, {1, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "SKIP_NO_OF_FRAMES " << c.skipEvery
                                        << " ENABLE_SKIP_BLITTING_FRAMES " << c.skipBlitting);
        SetStreamCompleteState(1u << 20);
        g_tuning.SKIP_NO_OF_FRAMES = c.skipEvery;
        g_tuning.ENABLE_SKIP_BLITTING_FRAMES = c.skipBlitting;
        PlayerRun run(MakeFakePlayerStream(2000));
        run.Start();
        ASSERT_TRUE(run.WaitForEnd(10000));
        EXPECT_EQ(run.counters.videoDecodes.load(), 50u);
        EXPECT_EQ(run.counters.draws.load(), c.expectedDraws);
        EXPECT_GT(run.counters.audioDone.load(), 40u);
    }
}

TEST_F(PlayerThreadedTest, StreamShorterThanTheQueueStartsOnlyAtTheEndOfData) {
    const auto packets = MakeFakePlayerStream(1000);
    ASSERT_LT(packets.size(), PLAYER_QUEUE_TARGET);
    PlayerRun run(packets);
    run.Start();
    ASSERT_TRUE(run.WaitForEnd(10000));
    ASSERT_TRUE(run.parser.Ended());
    ASSERT_GT(run.counters.videoDecodes.load(), 0u);
    EXPECT_GE(static_cast<int32_t>(run.counters.firstVideoDecodeTick.load() - run.parser.EndTick()),
              0);
}

TEST_F(PlayerThreadedTest, ReadingStartsWhenThePreloadArrivesNotAtTheNextCheck) {
    g_streamBuffer.downloadState.store(0);
    PlayerRun run(MakeFakePlayerStream(1000));
    run.Start();
    // The player checks the preload after its 500 ms start pause and then every 500 ms, so a
    // check that finds it comes 1000 ms after the start at the earliest. The preload arrives just
    // after the first check.
    SleepMs(550);
    EXPECT_EQ(run.parser.headerTick.load(), 0u);
    g_streamBuffer.downloadState.store(1);
    g_streamBuffer.progress.Notify();
    ASSERT_TRUE(WaitUntil([&] { return run.parser.headerTick.load() != 0; }));
    EXPECT_LT(run.parser.headerTick.load() - run.startTick, 1000u);
    g_streamBuffer.downloadState.store(2);
}

TEST_F(PlayerThreadedTest, LongStreamStartsWithAFullQueue) {
    PlayerRun run(MakeFakePlayerStream(60000));
    run.Start();
    ASSERT_TRUE(run.WaitFor(run.counters.videoDecodes, 1));
    // Reading ahead keeps exactly the target queued; a handful more may have been read since.
    EXPECT_GE(run.parser.Delivered(), PLAYER_QUEUE_TARGET);
    EXPECT_LT(run.parser.Delivered(), PLAYER_QUEUE_TARGET + 50);
    EXPECT_FALSE(run.parser.Ended());
}

TEST_F(PlayerThreadedTest, StopEndsThePlaybackThreadWithinOnePassAndPlayReturnsPromptly) {
    PlayerRun run(MakeFakePlayerStream(60000));
    run.Start();
    ASSERT_TRUE(run.WaitFor(run.counters.draws, 5));
    const uint32_t consumed = run.counters.videoDecodes.load() + run.counters.audioDecodes.load();
    const uint32_t stopTick = GetTickCountMs();
    run.player->Stop();
    ASSERT_TRUE(run.WaitForEnd(30000));
    EXPECT_LE(static_cast<int32_t>(run.returnTick.load() - stopTick), 1200);
    EXPECT_LE(run.counters.videoDecodes.load() + run.counters.audioDecodes.load(), consumed + 1);
    EXPECT_EQ(run.player->State(), PLAYER_STOPPED);
    EXPECT_NE(g_streamBuffer.stopRequested.load(), 0);
}

TEST_F(PlayerThreadedTest, PauseHoldsPictureAndSoundAndResumeContinuesBoth) {
    PlayerRun run(MakeFakePlayerStream(30000));
    run.Start();
    ASSERT_TRUE(run.WaitFor(run.counters.draws, 3));
    run.player->Pause(true);
    SleepMs(700);  // the blocks already queued play out
    const uint32_t draws = run.counters.draws.load();
    const uint32_t writes = run.counters.audioWrites.load();
    const uint32_t done = run.counters.audioDone.load();
    SleepMs(700);
    EXPECT_EQ(run.counters.draws.load(), draws);
    EXPECT_EQ(run.counters.audioWrites.load(), writes);
    EXPECT_EQ(run.counters.audioDone.load(), done);

    run.player->Pause(false);
    EXPECT_TRUE(run.WaitFor(run.counters.draws, draws + 1));
    EXPECT_TRUE(run.WaitFor(run.counters.audioWrites, writes + 11));
    EXPECT_TRUE(run.WaitFor(run.counters.audioDone, done + 11));
    run.player->Stop();
    ASSERT_TRUE(run.WaitForEnd(30000));
}

TEST_F(PlayerThreadedTest, PausingInFullScreenShowsTheBarsOnceAndMovesBelowThem) {
    FakePlayerWindow window;
    PlayerRun run(MakeFakePlayerStream(30000), &window);
    run.player->VideoRenderer()->SetFullScreen(true);
    run.Start();
    ASSERT_TRUE(run.WaitFor(run.counters.draws, 2));
    run.player->Pause(true);
    // The bars are shown first, then the window moves; the paused passes that follow (one every
    // 10 ms) leave both alone.
    ASSERT_TRUE(WaitUntil([&] { return !window.Moves().empty(); }));
    SleepMs(300);
    const auto flags = window.Flags();
    ASSERT_EQ(flags.size(), 1u);
    EXPECT_EQ(flags[0], 0x15u);
    const auto moves = window.Moves();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].left, 0);
    EXPECT_EQ(moves[0].top, 26);
    EXPECT_EQ(moves[0].right, 240);
    EXPECT_EQ(moves[0].bottom, 320 - 26);
    // Playing on draws again without showing the bars a second time.
    const uint32_t draws = run.counters.draws.load();
    run.player->Pause(false);
    EXPECT_TRUE(run.WaitFor(run.counters.draws, draws + 2));
    EXPECT_EQ(window.Flags().size(), 1u);
    run.player->Stop();
    ASSERT_TRUE(run.WaitForEnd(30000));
}

// Without audio that plays, no completion would ever come: frames keep their own time instead of
// waiting for one.
TEST_F(PlayerThreadedTest, VideoWithoutPlayableAudioPlaysAtItsOwnPace) {
    struct Case {
        const char* name;
        std::vector<FakePlayerPacket> packets;
    };
    std::vector<FakePlayerPacket> audioEndsEarly;
    for (const auto& p : MakeFakePlayerStream(3000))
        if (p.kind == PACKET_VIDEO || p.timestamp < 1000) audioEndsEarly.push_back(p);
    const Case cases[] = {
        {"video only", MakeFakePlayerStream(3000, 25, 0)},
        {"audio not MP3", MakeFakePlayerStream(3000, 25, 24, 0)},
        {"audio ends after 1 s", audioEndsEarly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetStreamCompleteState(1u << 20);
        PlayerRun run(c.packets);
        run.Start();
        ASSERT_TRUE(run.WaitForEnd(15000));
        EXPECT_EQ(run.counters.videoDecodes.load(), 75u);
        EXPECT_EQ(run.counters.draws.load(), 15u);
        // The last frame is due at 2960 ms.
        EXPECT_NEAR(run.PlayingMs(), 3000, 500);
    }
}

TEST_F(PlayerThreadedTest, DemultiplexingErrorStopsThePlayerAndReachesTheListener) {
    PlayerRun run(MakeFakePlayerStream(60000));
    run.parser.FailAt(100);
    run.Start();
    ASSERT_TRUE(run.WaitForEnd(10000));
    EXPECT_EQ(run.listener.errors.load(), 1);
    EXPECT_EQ(run.listener.errorCode.load(), ERR_SOURCE_READ);
    EXPECT_EQ(run.listener.errorArgument.load(), 7);
    EXPECT_EQ(run.counters.videoDecodes.load(), 0u);
}

TEST_F(PlayerThreadedTest, StalledDataRebuffersAndPlaybackResumesAtItsPace) {
    // 200 samples a second, so that the queue of 600 drains within seconds.
    const auto packets = MakeFakePlayerStream(8000, 100, 10);
    const uint32_t frames = CountVideo(packets);
    PlayerRun run(packets, nullptr, 10);
    run.parser.StarveAt(700, 4000);
    run.Start();
    ASSERT_TRUE(run.WaitForEnd(20000));
    EXPECT_EQ(g_playbackStats.rebuffers.load(), 1u);
    EXPECT_EQ(run.counters.videoDecodes.load(), frames);
    EXPECT_LT(g_playbackStats.maxVideoLeadMs.load(), PLAYER_MAX_VIDEO_LEAD_MS);
    // The queue covers 3 s of the 4 s stall; refilling it adds a little more.
    EXPECT_GE(run.PlayingMs(), 8000 + 700);
    EXPECT_LE(run.PlayingMs(), 8000 + 4000 + 1500);
}

TEST_F(PlayerThreadedTest, ReopensTheAudioDeviceAfterRebufferingWhenAsked) {
    g_reopenAudioOnResume.store(true);
    PlayerRun run(MakeFakePlayerStream(30000, 100, 10), nullptr, 10);
    run.parser.StarveAt(700, 4000);
    run.Start();
    // The first open is the pipeline's; each buffering phase (the first filling included) adds
    // one after a pause of 2 s.
    ASSERT_TRUE(run.WaitFor(run.counters.audioOpens, 3, 20000));
    const uint32_t reopened = GetTickCountMs();
    EXPECT_EQ(g_playbackStats.rebuffers.load(), 1u);
    EXPECT_GE(static_cast<int32_t>(reopened - run.startTick), 500 + 2000 + 4000 + 2000);
    // Two lowerings at the start and two per reopening from 50 %; the last two follow the open.
    EXPECT_TRUE(run.WaitFor(run.counters.volumeDowns, 2u + 2u * 2u));
    EXPECT_EQ(run.counters.volumeDowns.load(), 2u + 2u * 2u);
    run.player->Stop();
    ASSERT_TRUE(run.WaitForEnd(30000));
    g_reopenAudioOnResume.store(false);
}

TEST_F(PlayerThreadedTest, StartLowersTheVolumeTwiceAndEndsIdle) {
    PlayerRun run(MakeFakePlayerStream(500));
    run.Start();
    ASSERT_TRUE(run.WaitForEnd(10000));
    EXPECT_EQ(run.counters.volumeDowns.load(), 2u);
    EXPECT_EQ(volumeIndicator.Shown(), kVolumeShownByAPlayback);
    EXPECT_EQ(g_streamBuffer.playerThread.load(), 0);
}

}  // namespace
