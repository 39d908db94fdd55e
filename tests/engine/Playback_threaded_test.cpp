// One playback as the application and its tools make it: a session of its own, opened on a
// location, played on the calling thread and released; its events, its stop token and a failed
// start.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "base/TextEscapes.h"
#include "engine/Playback.h"
#include "net/NetworkSource.h"
#include "platform/Tick.h"
#include "platform/memory/MemoryVideoOutput.h"
#include "stream/PlayerError.h"
#include "support/FakePlayerParts.h"
#include "support/TestMedia.h"
#include "support/UnansweredListener.h"

namespace {

class PlaybackTest : public ::testing::Test {
  protected:
    PlaybackSetup MakeSetup() {
        PlaybackSetup setup;
        setup.events = &events;
        setup.fullScreenWindow = &video.FullScreenWindow();
        setup.videoWindow = &video.VideoWindow();
        setup.makeNetworkSource = &MakeNetworkSource;
        return setup;
    }

    MemoryVideoOutput video{240, 202};
    FakePlayerEvents events;
};

TEST_F(PlaybackTest, ALocalFilePlaysToItsEndInASessionOfItsOwn) {
    const std::string flv = MakeFlv("playback-2s.flv", 2.0, "176x144", 25, 22050, 1);
    ASSERT_FALSE(flv.empty());
    for (const std::string& location : {flv, "file://" + PercentEncode(flv, true)}) {
        SCOPED_TRACE(location);
        FakePlayerEvents told;
        PlaybackSetup setup = MakeSetup();
        setup.events = &told;
        const std::unique_ptr<Playback> playback = Playback::Create(Tuning{}, setup);
        ASSERT_NE(playback, nullptr);
        EXPECT_EQ(playback->Player(), nullptr);
        ASSERT_EQ(playback->Open(location), 0);
        ASSERT_NE(playback->Player(), nullptr);
        // Laid out in the video window, as the screen shows it.
        EXPECT_FALSE(playback->Player()->VideoRenderer()->IsFullScreen());
        playback->Play();
        // The last audio completion may arrive after Play returns; closing waits for it.
        playback->Close();

        const PlaybackStats& stats = playback->Session().stats;
        EXPECT_GT(stats.videoDrawn.load(), 0u);
        EXPECT_EQ(stats.audioBlocksDone.load(), stats.audioBlocks.load());
        EXPECT_GT(stats.audioBlocks.load(), 0u);
        EXPECT_EQ(told.firstPictures.load(), 1);
        EXPECT_EQ(told.ends.load(), 1);
        EXPECT_EQ(told.errors.load(), 0);
        EXPECT_EQ(told.Volumes(), (std::vector<float>{50.0f, 333.0f}));
    }
}

TEST_F(PlaybackTest, WithoutItsMemoryThereIsNoPlaybackAndAFailedOpenLeavesNoPlayer) {
    Tuning noRing;
    noRing.values.PLAYER_BUFFER_SIZE = -1;
    EXPECT_EQ(Playback::Create(noRing, MakeSetup()), nullptr);

    const std::unique_ptr<Playback> playback = Playback::Create(Tuning{}, MakeSetup());
    ASSERT_NE(playback, nullptr);
    EXPECT_EQ(playback->Open("D:\\videos\\a.flv"), ERR_NO_SOURCE);
    EXPECT_EQ(playback->Player(), nullptr);
    const uint32_t start = GetTickCountMs();
    playback->Play();  // nothing to play
    EXPECT_LT(GetTickCountMs() - start, 100u);
    EXPECT_EQ(events.ends.load(), 0);
}

// The stop token of the session is the one its network source watches while it opens.
TEST_F(PlaybackTest, AStopEndsAnOpeningThatWaitsForTheServer) {
    Tuning tuning;
    tuning.values.CONNECTION_OPEN_TIMEOUT = 20000;
    const std::unique_ptr<Playback> playback = Playback::Create(tuning, MakeSetup());
    ASSERT_NE(playback, nullptr);
    UnansweredListener listener;
    std::thread stopper([&] {
        SleepMs(300);
        playback->RequestStop();
    });
    const uint32_t start = GetTickCountMs();
    EXPECT_NE(playback->Open(listener.Url()), 0);
    EXPECT_LT(GetTickCountMs() - start, 1500u);
    stopper.join();
    EXPECT_EQ(playback->Player(), nullptr);
}

}  // namespace
