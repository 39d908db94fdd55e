// Seeks reaching a playing or paused playback from another thread, as a seek bar or keys send
// them: requests in quick succession make one jump to the last target, relative ones add up, and
// a seek while paused shows the target's picture and stays paused.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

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
    void SetUp() override {
        flv_ = MakeFlv("seek-threaded-10s.flv", 10.0, "176x144", 25, 22050, 1);
        ASSERT_FALSE(flv_.empty());
        PlaybackSetup setup;
        setup.events = &events_;
        setup.fullScreenWindow = &video_.FullScreenWindow();
        setup.videoWindow = &video_.VideoWindow();
        playback_ = Playback::Create(Tuning{}, setup);
        ASSERT_NE(playback_, nullptr);
        ASSERT_EQ(playback_->Open(flv_), 0);
        player_ = std::thread([this] { playback_->Play(); });
        ASSERT_TRUE(WaitUntil([this] { return Stats().videoDrawn.load() > 3; }));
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

}  // namespace
