// The player's playback thread with fakes: pacing, start rule, frame skipping, stop and pause.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/PlaybackSession.h"
#include "engine/Player.h"
#include "engine/PowerRequest.h"
#include "platform/Tick.h"
#include "stream/TuningConfig.h"
#include "support/FakePlayerParts.h"
#include "support/WaitUntil.h"

namespace {

// The volume the events tell: lowered by two steps while playing, the idle value once playback
// ended.
const std::vector<float> kVolumeShownByAPlayback = {50.0f, 333.0f};

// One video played by a FakePlayerUnderTest in a session of its own, on its own play thread.
class PlayerRun {
  public:
    explicit PlayerRun(std::vector<FakePlayerPacket> packets, Window* fullScreenWindow = nullptr,
                       uint32_t audioBlockMs = 24, const Tuning& tuning = Tuning{})
        : session(PlaybackSession::Create(tuning)), pipeline_(&events), parser(std::move(packets)) {
        EXPECT_NE(session, nullptr);
        session->stream.SetStreamCompleteState(1u << 20);
        player.reset(new FakePlayerUnderTest(*session, &pipeline_, &parser, counters,
                                             fullScreenWindow, 0, audioBlockMs));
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
    StreamBuffer& Stream() { return session->stream.buffer; }
    PlaybackStats& Stats() { return session->stats; }

    std::unique_ptr<PlaybackSession> session;
    FakePlayerCounters counters;
    FakePlayerEvents events;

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

using PlayerThreadedTest = ::testing::Test;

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
    // Every frame by default; one too late behind the sound (a busy machine) is counted instead.
    EXPECT_EQ(run.counters.draws.load() + run.Stats().framesDropped.load(), frames);
    const int32_t lead = run.Stats().maxVideoLeadMs.load();
    EXPECT_NE(lead, INT32_MIN) << "no frame was paced by the audio";
    EXPECT_LE(lead, 40) << "a picture shown more than a frame before its sound";
    EXPECT_GT(run.events.audioDone.load(), 0u);
    EXPECT_EQ(run.events.errors.load(), 0);
    EXPECT_EQ(run.player->State(), PLAYER_STOPPED);
    EXPECT_EQ(run.events.Volumes(), kVolumeShownByAPlayback);
    // Told once per playback, not per frame.
    EXPECT_EQ(run.events.firstPictures.load(), 1);
    EXPECT_EQ(run.events.ends.load(), 1);
}

// Each picture is drawn when the sound of its time stamp is heard: never before it (beyond the
// tick's rounding) and, as a rule, within a frame after it, also when the device reports its blocks
// well before they are heard.
TEST_F(PlayerThreadedTest, PicturesAreDrawnWhenTheirSoundIsHeard) {
    for (const uint32_t latencyMs : {0u, 120u}) {
        SCOPED_TRACE(testing::Message() << "device latency " << latencyMs << " ms");
        PlayerRun run(MakeFakePlayerStream(4000));
        run.counters.audioLatencyMs.store(latencyMs);
        run.Start();
        ASSERT_TRUE(run.WaitForEnd(15000));
        const auto draws = run.counters.Draws();
        // Every picture is decoded; one too late (a busy machine) is not drawn.
        ASSERT_EQ(run.counters.videoDecodes.load(), 100u);
        ASSERT_EQ(draws.size() + run.Stats().framesDropped.load(), 100u);
        std::vector<int64_t> offsets;  // heard minus the picture's time: positive is late
        for (const auto& draw : draws)
            if (draw.heardMs >= 0)
                offsets.push_back(draw.heardMs - int64_t{draw.decodedIndex} * 40);
        ASSERT_GE(offsets.size(), 90u) << "pictures drawn while no sound played";
        std::sort(offsets.begin(), offsets.end());
        EXPECT_GE(offsets.front(), -5) << "a picture drawn before its sound";
        EXPECT_LE(offsets[offsets.size() / 2], 20) << "pictures drawn late as a rule";
        EXPECT_LE(run.Stats().maxVideoLeadMs.load(), 0);
    }
}

// A decoder slower than the frame rate: late pictures are not drawn and the video jumps to near key
// frames, so it keeps up with the sound, which plays at its pace; every picture is drawn or
// counted.
TEST_F(PlayerThreadedTest, ASlowDecoderDropsPicturesWhileTheSoundKeepsItsPace) {
    const auto packets = MakeFakePlayerStream(6000);
    const uint32_t frames = CountVideo(packets);
    PlayerRun run(packets);
    run.counters.videoDecodeMs.store(60);  // 25 fps needs 40
    run.Start();
    ASSERT_TRUE(run.WaitForEnd(30000));
    const uint32_t dropped = run.Stats().framesDropped.load();
    EXPECT_GT(dropped, 0u);
    EXPECT_GT(run.counters.draws.load(), 0u);
    EXPECT_EQ(run.counters.draws.load() + dropped, frames);
    EXPECT_LT(run.counters.videoDecodes.load(), frames) << "every late picture was decoded";
    // Decoding every frame would take 9 s; the sound sets the pace.
    EXPECT_NEAR(run.PlayingMs(), 6000, 700);
    EXPECT_EQ(run.counters.audioWrites.load(), packets.size() - frames);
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
        Tuning tuning;
        tuning.values.SKIP_NO_OF_FRAMES = c.skipEvery;
        tuning.values.ENABLE_SKIP_BLITTING_FRAMES = c.skipBlitting;
        PlayerRun run(MakeFakePlayerStream(2000), nullptr, 24, tuning);
        run.Start();
        ASSERT_TRUE(run.WaitForEnd(10000));
        EXPECT_EQ(run.counters.videoDecodes.load(), 50u);
        EXPECT_EQ(run.counters.draws.load() + run.Stats().framesDropped.load(), c.expectedDraws);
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
    PlayerRun run(MakeFakePlayerStream(1000));
    run.Stream().downloadState.store(DOWNLOAD_PRELOADING);
    run.Start();
    // The player checks the preload after its 500 ms start pause and then every 500 ms, so a
    // check that finds it comes 1000 ms after the start at the earliest. The preload arrives just
    // after the first check.
    SleepMs(550);
    EXPECT_EQ(run.parser.headerTick.load(), 0u);
    run.Stream().downloadState.store(DOWNLOAD_PRELOADED);
    run.Stream().progress.Notify();
    ASSERT_TRUE(WaitUntil([&] { return run.parser.headerTick.load() != 0; }));
    EXPECT_LT(run.parser.headerTick.load() - run.startTick, 1000u);
    run.Stream().downloadState.store(DOWNLOAD_FINISHED);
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

// Large pictures fill the stream ring with fewer samples than the queue's target: while the ring
// has room the player waits for the target; once the ring is full it starts (only playing makes
// room).
TEST_F(PlayerThreadedTest, AFullStreamRingStartsPlaybackBeforeTheQueueIsFull) {
    constexpr size_t kDelivered = 200;
    PlayerRun run(MakeFakePlayerStream(60000));
    StreamBuffer& stream = run.Stream();
    // A download still running, with half a lap stored; the reader has read all it holds.
    stream.downloadState.store(DOWNLOAD_PRELOADED);
    const uint64_t lap = stream.ringSize.load() - 1;
    stream.bytesDownloaded.store(lap / 2);
    run.parser.StarveAt(kDelivered, 60000);
    run.Start();
    ASSERT_TRUE(WaitUntil([&] { return run.parser.Delivered() == kDelivered; }));
    SleepMs(300);
    EXPECT_EQ(run.counters.videoDecodes.load(), 0u);
    // The writer stores up to its limit: the whole lap but one byte.
    stream.bytesDownloaded.store(lap - 1);
    EXPECT_TRUE(run.WaitFor(run.counters.videoDecodes, 1, 1500));
    run.player->Stop();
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
    EXPECT_NE(run.Stream().stopRequested.load(), 0);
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

// Pausing in full screen is told once, with the picture full screen, so that the application can
// give the task bar back; the engine itself moves no window.
TEST_F(PlayerThreadedTest, PausingInFullScreenIsToldOnceAndTheEngineMovesNoWindow) {
    FakePlayerWindow window;
    PlayerRun run(MakeFakePlayerStream(30000), &window);
    run.player->VideoRenderer()->SetFullScreen(true);
    run.Start();
    ASSERT_TRUE(run.WaitFor(run.counters.draws, 2));
    run.player->Pause(true);
    // The paused passes that follow (one every 250 ms at most) tell nothing more.
    ASSERT_TRUE(WaitUntil([&] { return !run.events.Pauses().empty(); }));
    SleepMs(600);
    EXPECT_EQ(run.events.Pauses(), std::vector<bool>{true});
    EXPECT_EQ(run.events.resumes.load(), 0);
    // Playing on draws again and is told once, without a second pause.
    const uint32_t draws = run.counters.draws.load();
    run.player->Pause(false);
    EXPECT_TRUE(run.WaitFor(run.counters.draws, draws + 2));
    EXPECT_EQ(run.events.Pauses().size(), 1u);
    EXPECT_EQ(run.events.resumes.load(), 1);
    // Out of full screen a pause says so.
    run.player->VideoRenderer()->SetFullScreen(false);
    run.player->Pause(true);
    ASSERT_TRUE(WaitUntil([&] { return run.events.Pauses().size() == 2; }));
    EXPECT_EQ(run.events.Pauses(), (std::vector<bool>{true, false}));
    run.player->Stop();
    ASSERT_TRUE(run.WaitForEnd(30000));
    EXPECT_TRUE(window.Flags().empty());
    EXPECT_TRUE(window.Moves().empty());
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
        // Nellymoser blocks are 64 bytes: the fake's 16-byte samples decode to no sound at all.
        {"audio that decodes to nothing", MakeFakePlayerStream(3000, 25, 24, AUDIO_NELLYMOSER)},
        {"audio ends after 1 s", audioEndsEarly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRun run(c.packets);
        run.Start();
        ASSERT_TRUE(run.WaitForEnd(15000));
        EXPECT_EQ(run.counters.videoDecodes.load(), 75u);
        EXPECT_EQ(run.counters.draws.load(), 75u);
        // The last frame is due at 2960 ms.
        EXPECT_NEAR(run.PlayingMs(), 3000, 500);
    }
}

// A stream that changes codec midway (H.263 + MP3, then H.264 + AAC): the open decoders never
// get the other codec's samples, which would be garbage to them. The new codecs come without
// their configuration here, so playback ends there with the decoder-open code.
TEST_F(PlayerThreadedTest, SamplesOfCodecsWithoutDecoderNeverReachTheOpenDecoders) {
    std::vector<FakePlayerPacket> packets = MakeFakePlayerStream(2000);
    uint32_t classicVideo = 0, classicAudio = 0;
    for (FakePlayerPacket& p : packets) {
        if (p.timestamp >= 1000) {
            p.codecIndex = p.kind == PACKET_VIDEO ? uint8_t{VIDEO_AVC} : uint8_t{AUDIO_AAC};
        } else {
            ++(p.kind == PACKET_VIDEO ? classicVideo : classicAudio);
        }
    }
    PlayerRun run(packets);
    run.Start();
    ASSERT_TRUE(run.WaitForEnd(15000));
    EXPECT_EQ(run.events.errors.load(), 1);
    EXPECT_EQ(run.Stats().lastError.load(), ERR_CODEC_OPEN);
    EXPECT_EQ(run.counters.videoDecodes.load(), classicVideo);
    EXPECT_EQ(run.counters.audioDecodes.load(), classicAudio);
}

TEST_F(PlayerThreadedTest, DemultiplexingErrorStopsThePlayerAndReachesTheListener) {
    PlayerRun run(MakeFakePlayerStream(60000));
    run.parser.FailAt(100);
    run.Start();
    ASSERT_TRUE(run.WaitForEnd(10000));
    EXPECT_EQ(run.events.errors.load(), 1);
    EXPECT_EQ(run.events.errorCode.load(), ERR_SOURCE_READ);
    EXPECT_EQ(run.events.errorArgument.load(), 7);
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
    EXPECT_EQ(run.Stats().rebuffers.load(), 1u);
    EXPECT_EQ(run.counters.videoDecodes.load(), frames);
    EXPECT_LE(run.Stats().maxVideoLeadMs.load(), 40);
    // The queue covers 3 s of the 4 s stall; refilling it adds a little more.
    EXPECT_GE(run.PlayingMs(), 8000 + 700);
    EXPECT_LE(run.PlayingMs(), 8000 + 4000 + 1500);
}

TEST_F(PlayerThreadedTest, ReopensTheAudioDeviceAfterRebufferingWhenAsked) {
    PlayerRun run(MakeFakePlayerStream(30000, 100, 10), nullptr, 10);
    run.session->reopenAudioOnResume.store(true);
    run.parser.StarveAt(700, 4000);
    run.Start();
    // The first open is the pipeline's; each buffering phase (the first filling included) adds
    // one after a pause of 2 s.
    ASSERT_TRUE(run.WaitFor(run.counters.audioOpens, 3, 20000));
    const uint32_t reopened = GetTickCountMs();
    EXPECT_EQ(run.Stats().rebuffers.load(), 1u);
    EXPECT_GE(static_cast<int32_t>(reopened - run.startTick), 500 + 2000 + 4000 + 2000);
    // Two lowerings at the start and two per reopening from 50 %; the last two follow the open.
    EXPECT_TRUE(run.WaitFor(run.counters.volumeDowns, 2u + 2u * 2u));
    EXPECT_EQ(run.counters.volumeDowns.load(), 2u + 2u * 2u);
    run.player->Stop();
    ASSERT_TRUE(run.WaitForEnd(30000));
}

TEST_F(PlayerThreadedTest, StartLowersTheVolumeTwiceAndEndsIdle) {
    PlayerRun run(MakeFakePlayerStream(500));
    run.Start();
    ASSERT_TRUE(run.WaitForEnd(10000));
    EXPECT_EQ(run.counters.volumeDowns.load(), 2u);
    EXPECT_EQ(run.events.Volumes(), kVolumeShownByAPlayback);
    EXPECT_EQ(run.player->VolumePercent(), VOLUME_PERCENT_IDLE);
    EXPECT_EQ(run.Stream().playerThread.load(), 0);
}

// What the user reads while a video starts: the preload's share while the download is short of
// it, then how full the queue is, and the end of buffering as playing starts. While playing, the
// queue level is told no more often than every 250 ms.
TEST_F(PlayerThreadedTest, BufferingProgressFollowsThePreloadThenTheQueue) {
    Tuning tuning;
    tuning.values.INITIAL_PRELOAD = 1000;
    PlayerRun run(MakeFakePlayerStream(30000), nullptr, 24, tuning);
    StreamBuffer& stream = run.Stream();
    stream.downloadState.store(DOWNLOAD_PRELOADING);
    stream.bytesDownloaded.store(0);
    run.Start();
    SleepMs(300);
    stream.bytesDownloaded.store(400);
    SleepMs(500);
    stream.bytesDownloaded.store(700);
    SleepMs(500);
    stream.downloadState.store(DOWNLOAD_FINISHED);
    stream.progress.Notify();
    ASSERT_TRUE(run.WaitFor(run.counters.draws, 3));
    run.player->Stop();
    ASSERT_TRUE(run.WaitForEnd(30000));

    const auto reports = run.events.Progress();
    ASSERT_FALSE(reports.empty());
    const auto is = [](const FakePlayerEvents::TimedProgress& r, BufferingStage stage, int percent,
                       bool buffering) {
        return r.progress.stage == stage && r.progress.percent == percent &&
               r.progress.buffering == buffering;
    };
    EXPECT_TRUE(is(reports.front(), BufferingStage::Loading, 0, true));
    const auto find = [&](BufferingStage stage, int percent, bool buffering) {
        return std::find_if(reports.begin(), reports.end(),
                            [&](const auto& r) { return is(r, stage, percent, buffering); });
    };
    const auto loaded40 = find(BufferingStage::Loading, 40, true);
    const auto loaded70 = find(BufferingStage::Loading, 70, true);
    const auto queueing = find(BufferingStage::Buffering, 0, true);
    ASSERT_NE(loaded40, reports.end());
    ASSERT_NE(loaded70, reports.end());
    ASSERT_NE(queueing, reports.end());
    EXPECT_LT(loaded40, loaded70);
    EXPECT_LT(loaded70, queueing);
    const auto playing =
        std::find_if(queueing, reports.end(), [](const auto& r) { return !r.progress.buffering; });
    ASSERT_NE(playing, reports.end()) << "the start of playing was not told";
    EXPECT_EQ(playing->progress.stage, BufferingStage::Buffering);
    EXPECT_GE(playing->progress.percent, 99);
    for (size_t i = 1; i < reports.size(); ++i) {
        const BufferingProgress& a = reports[i - 1].progress;
        const BufferingProgress& b = reports[i].progress;
        EXPECT_FALSE(a == b) << "a report without a change at " << i;
        if (!a.buffering && !b.buffering && a.stage == b.stage) {
            EXPECT_GE(static_cast<int32_t>(reports[i].tick - reports[i - 1].tick), 240) << i;
        }
    }
}

// A rebuffering fed by a trickle (every read waits for its data) is told sample by sample as the
// queue fills, not only when a read happens to end a while after the last report.
TEST_F(PlayerThreadedTest, ARebufferingTellsTheQueueFillingAsSamplesTrickleIn) {
    // 200 samples a second: the queue of 600 drains within seconds, then 50 arrive a second.
    PlayerRun run(MakeFakePlayerStream(60000, 100, 10), nullptr, 10);
    run.parser.SlowFrom(700, 20, &run.Stream());
    run.Start();
    ASSERT_TRUE(WaitUntil([&] { return run.Stats().rebuffers.load() == 1; }, 20000));
    SleepMs(2500);
    run.player->Stop();
    ASSERT_TRUE(run.WaitForEnd(30000));

    std::vector<FakePlayerEvents::TimedProgress> filling;
    const auto reports = run.events.Progress();
    for (size_t i = 1; i < reports.size(); ++i) {
        // The reports after playing went back to buffering.
        if (!filling.empty() ||
            (reports[i].progress.buffering && !reports[i - 1].progress.buffering))
            filling.push_back(reports[i]);
    }
    ASSERT_GE(filling.size(), 10u);
    for (size_t i = 1; i < filling.size(); ++i) {
        EXPECT_TRUE(filling[i].progress.buffering);
        EXPECT_EQ(filling[i].progress.percent, filling[i - 1].progress.percent + 1) << i;
        // Six samples make a percent: 120 ms at 50 a second.
        EXPECT_LT(static_cast<int32_t>(filling[i].tick - filling[i - 1].tick), 400) << i;
    }
}

// The display stays awake from the start of Play to its end, and the request is given back.
TEST_F(PlayerThreadedTest, TheDisplayIsKeptAwakeWhilePlaying) {
    static std::atomic<int> held{0};
    PowerRequest power({[] { held.fetch_add(1); }, [] { held.fetch_sub(1); }});
    PlayerRun run(MakeFakePlayerStream(1000));
    run.session->powerRequest = &power;
    run.Start();
    ASSERT_TRUE(run.WaitFor(run.counters.videoDecodes, 1));
    EXPECT_EQ(held.load(), 1);
    ASSERT_TRUE(run.WaitForEnd(10000));
    EXPECT_EQ(held.load(), 0);
}

}  // namespace
