// Seeks reaching a playing or paused playback from another thread, as a seek bar or keys send
// them: requests in quick succession make one jump to the last target, relative ones add up, and
// a seek while paused shows the target's picture and stays paused.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/FileSource.h"
#include "engine/Playback.h"
#include "platform/memory/MemoryVideoOutput.h"
#include "support/FakePlayerParts.h"
#include "support/TestMedia.h"
#include "support/WaitUntil.h"

namespace {

// Sorenson H.263 pictures of this file are presented at 50 ms + 40 ms * n.
constexpr int64_t kFirstPictureMs = 50;
constexpr int64_t kFramePeriodMs = 40;

// The first picture presented at or after `ms`.
int64_t PictureAtOrAfter(int64_t ms) {
    const int64_t n = (ms - kFirstPictureMs + kFramePeriodMs - 1) / kFramePeriodMs;
    return kFirstPictureMs + (n > 0 ? n : 0) * kFramePeriodMs;
}

class SeekTest : public ::testing::Test {
  protected:
    void SetUp() override { Start(); }
    // Plays the test file, behind `prefix` (an address the network source maker opens) if given.
    void Start(CPlaybackPipeline::NetworkSourceMaker makeNetworkSource = nullptr,
               const std::string& prefix = {}) {
        flv_ = MakeFlv("seek-threaded-10s.flv", 10.0, "176x144", 25, 22050, 1);
        ASSERT_FALSE(flv_.empty());
        PlaybackSetup setup;
        setup.events = &events_;
        setup.fullScreenWindow = &video_.FullScreenWindow();
        setup.videoWindow = &video_.VideoWindow();
        setup.makeNetworkSource = makeNetworkSource;
        playback_ = Playback::Create(Tuning{}, setup);
        ASSERT_NE(playback_, nullptr);
        ASSERT_EQ(playback_->Open(prefix + flv_), 0);
        player_ = std::thread([this] { playback_->Play(); });
        ASSERT_TRUE(WaitUntil([this] { return Stats().videoDrawn.load() > 3; }, 10000));
    }
    void TearDown() override {
        if (player_.joinable()) {
            playback_->RequestStop();
            player_.join();
        }
        if (playback_) playback_->Close();
    }
    const PlaybackStats& Stats() { return playback_->Session().stats; }

    std::string flv_;
    MemoryVideoOutput video_{240, 202};
    FakePlayerEvents events_;
    std::unique_ptr<Playback> playback_;
    std::thread player_;
};

TEST_F(SeekTest, QuickSuccessiveSeeksMakeOneJumpToTheLastTarget) {
    // A seek bar asks for the duration first; the file's walk tells it soon after.
    ASSERT_TRUE(WaitUntil([this] { return playback_->DurationSeconds() >= 0; }, 3000));
    EXPECT_NEAR(playback_->DurationSeconds(), 10.0, 0.1);
    for (int seconds = 1; seconds <= 6; ++seconds) playback_->Seek(seconds);
    ASSERT_TRUE(WaitUntil([this] { return Stats().firstPicturePts.load() >= 1000; }));
    EXPECT_EQ(Stats().firstPicturePts.load(), PictureAtOrAfter(6000));
    // The thread may take one request while the next ones arrive, never one per request.
    EXPECT_LE(Stats().seeks.load(), 2u);

    // Relative seeks add up whether or not the thread took each one.
    const uint32_t seeksBefore = Stats().seeks.load();
    ASSERT_TRUE(WaitUntil([this] { return playback_->PositionSeconds() >= 6.3; }));
    const double from = playback_->PositionSeconds();
    playback_->SeekBy(-2);
    playback_->SeekBy(-2);
    playback_->SeekBy(-1);
    ASSERT_TRUE(WaitUntil(
        [&] { return Stats().seeks.load() > seeksBefore && Stats().firstPicturePts.load() >= 0; }));
    EXPECT_NEAR(Stats().firstPicturePts.load(), (from - 5) * 1000, 2 * kFramePeriodMs);
    player_.join();
    EXPECT_EQ(events_.errors.load(), 0);
}

TEST_F(SeekTest, ASeekWhilePausedShowsTheTargetAndStaysPaused) {
    playback_->Player()->Pause(true);
    ASSERT_TRUE(WaitUntil([this] { return !events_.Pauses().empty(); }));
    const uint32_t drawn = Stats().videoDrawn.load();
    playback_->Seek(7.5);
    ASSERT_TRUE(WaitUntil([this] { return Stats().firstPicturePts.load() >= 7000; }));
    EXPECT_EQ(Stats().firstPicturePts.load(), PictureAtOrAfter(7500));
    // One picture shown, then nothing moves: no picture, no sound.
    const uint32_t blocks = Stats().audioBlocks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(Stats().videoDrawn.load(), drawn + 1);
    EXPECT_EQ(Stats().audioBlocks.load(), blocks);
    EXPECT_TRUE(playback_->Player()->IsPaused());
    EXPECT_NEAR(playback_->PositionSeconds(), 7.5, 0.05);

    // The resume plays on from the target: about 2.5 s of pictures to the end.
    playback_->Player()->Pause(false);
    player_.join();
    const uint32_t after = Stats().videoDrawn.load() - drawn - 1;
    EXPECT_NEAR(after, 2.5 * 25, 8);
    EXPECT_EQ(events_.errors.load(), 0);
}

// A local file behind an address that answers like a slow network while a jump is fetched: each
// look-up around a target takes a while, and so do the first reads after a jump. The windows this
// opens (a request taken but not jumped to yet, a jump whose start is not ready yet) are short on a
// fast source and long on a real network.
constexpr char kSlowPrefix[] = "http://slow.invalid";
constexpr auto kSlowStep = std::chrono::milliseconds(40);
constexpr int kSlowReadsAfterJump = 40;
constexpr uint32_t kRequestBytes = 4096;

class SlowAfterSeekSource final : public IMediaSource {
  public:
    explicit SlowAfterSeekSource(StreamSession& session) : session_(session), file_(session) {}
    int Open(const char* url) override {
        const std::string path = std::string(url).substr(sizeof kSlowPrefix - 1);
        const int opened = file_.Open(path.c_str());
        // A network source knows its length from the answer; seeks without an index use it.
        if (opened == 0) session_.buffer.streamLength.store(std::filesystem::file_size(path));
        return opened;
    }
    void Close() override { file_.Close(); }
    int Read(int part, uint8_t* buffer, uint32_t size, void* context) override {
        if (slowReads_ > 0) {
            --slowReads_;
            std::this_thread::sleep_for(kSlowStep);
        }
        file_.sink = sink;
        return file_.Read(part, buffer, size, context);
    }
    void Skip(uint32_t n) override { file_.Skip(n); }
    int SeekTo(uint64_t position) override {
        slowReads_ = kSlowReadsAfterJump;
        return file_.SeekTo(position);
    }
    uint32_t PeekAt(uint64_t position, uint8_t* out, uint32_t n) override {
        // The block read around an estimate is a request of its own on a network; the small
        // reads of the walk after it come from what that request brought.
        if (n >= kRequestBytes) std::this_thread::sleep_for(kSlowStep);
        return file_.PeekAt(position, out, n);
    }

  private:
    StreamSession& session_;
    CFileSource file_;
    int slowReads_ = 0;  // playback thread only
};

MediaSourcePtr MakeSlowSource(StreamSession& session) {
    return MakeMediaSource<SlowAfterSeekSource>(session);
}

class SlowSeekTest : public SeekTest {
  protected:
    void SetUp() override { Start(MakeSlowSource, kSlowPrefix); }
};

// The position a seek bar shows never goes back to an earlier target while a later one is fetched,
// and relative steps count from the target being fetched, not from the picture still shown.
TEST_F(SlowSeekTest, PositionAndRelativeStepsFollowTheLatestRequest) {
    playback_->Seek(3);
    // The playback thread is now looking for 3 s (each look-up is slow).
    std::this_thread::sleep_for(kSlowStep / 2);
    playback_->Seek(8);
    std::vector<double> seen;
    ASSERT_TRUE(WaitUntil(
        [&] {
            seen.push_back(playback_->PositionSeconds());
            return Stats().firstPicturePts.load() >= 8000;
        },
        10000));
    EXPECT_GE(*std::min_element(seen.begin(), seen.end()), 8.0)
        << "the position showed an earlier target while 8 s was being fetched";
    EXPECT_EQ(Stats().firstPicturePts.load(), PictureAtOrAfter(8000));

    // Three steps back, the first taken by the thread before the others come.
    playback_->Seek(8);
    std::this_thread::sleep_for(kSlowStep / 2);
    playback_->SeekBy(-2);
    std::this_thread::sleep_for(kSlowStep / 2);
    playback_->SeekBy(-2);
    playback_->SeekBy(-2);
    EXPECT_NEAR(playback_->PositionSeconds(), 2.0, 0.001);
    ASSERT_TRUE(WaitUntil(
        [&] {
            return Stats().firstPicturePts.load() >= 0 && Stats().firstPicturePts.load() < 3000;
        },
        10000));
    EXPECT_EQ(Stats().firstPicturePts.load(), PictureAtOrAfter(2000));
    playback_->RequestStop();
}

// A pause that comes after the playback thread jumped but before the jump's start was ready shows
// the target's picture and stays paused, as a seek made while paused does.
TEST_F(SlowSeekTest, APauseWhileAJumpIsFetchedShowsTheTarget) {
    const uint32_t seeks = Stats().seeks.load();
    playback_->Seek(7.5);
    ASSERT_TRUE(WaitUntil([&] { return Stats().seeks.load() > seeks; }, 10000));
    playback_->Player()->Pause(true);
    ASSERT_TRUE(WaitUntil([this] { return Stats().firstPicturePts.load() >= 0; }, 10000))
        << "paused on the old picture";
    EXPECT_EQ(Stats().firstPicturePts.load(), PictureAtOrAfter(7500));
    const uint32_t drawn = Stats().videoDrawn.load();
    const uint32_t blocks = Stats().audioBlocks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(Stats().videoDrawn.load(), drawn);
    EXPECT_EQ(Stats().audioBlocks.load(), blocks);
    EXPECT_TRUE(playback_->Player()->IsPaused());
    EXPECT_NEAR(playback_->PositionSeconds(), PictureAtOrAfter(7500) / 1000.0, 0.05);

    // The resume plays on from there to the end.
    playback_->Player()->Pause(false);
    player_.join();
    EXPECT_NEAR(Stats().videoDrawn.load() - drawn, 2.5 * 25, 8);
    EXPECT_EQ(events_.errors.load(), 0);
}

}  // namespace
