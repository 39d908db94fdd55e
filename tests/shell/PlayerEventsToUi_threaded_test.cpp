// The engine's events on their way to the playback screen: each reaches the view on the UI thread
// in the order told, buffering progress at most four times a second with its latest value, nothing
// reaches a view after the events object is gone; and a full-screen pause gives the task bar back.
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell/playback/PlayerEventsToUi.h"
#include "support/FakePlayerParts.h"

namespace {

// Runs the default main context, as the UI thread's loop does, until `done` or a time-out.
template <typename Done>
bool IterateUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::yield();
    }
    return true;
}

// Runs whatever is queued for the UI thread now.
void Drain() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// Records the calls, and the thread each one came on.
class RecordingView : public PlaybackView {
  public:
    void OnFirstPicture() override { Note("picture"); }
    void OnVolume(float percent) override {
        Note("volume " + std::to_string(static_cast<int>(percent)));
    }
    void OnBuffering(const BufferingProgress& progress) override {
        Note(std::string("buffering ") + BufferingStageText(progress.stage) + " " +
             std::to_string(progress.percent) + (progress.buffering ? " waiting" : ""));
    }
    void OnPaused(bool fullScreen) override {
        Note(std::string("paused") + (fullScreen ? " full screen" : ""));
    }

    std::vector<std::string> calls;
    std::vector<std::thread::id> threads;

  private:
    void Note(const std::string& call) {
        calls.push_back(call);
        threads.push_back(std::this_thread::get_id());
    }
};

class PlayerEventsToUiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_main_context_acquire(g_main_context_default());
        Drain();
    }
    void TearDown() override {
        Drain();
        g_main_context_release(g_main_context_default());
    }
    // Tells the events from an engine thread of its own and waits for it.
    template <typename Tell>
    static void FromEngineThread(Tell tell) {
        std::thread engine(tell);
        engine.join();
    }
};

TEST_F(PlayerEventsToUiTest, EventsReachTheViewOnTheUiThreadInTheirOrder) {
    RecordingView view;
    PlayerEventsToUi events(view);
    FromEngineThread([&] {
        events.OnBufferingProgress({BufferingStage::Loading, 40, true});
        events.OnFirstPicture();
        events.OnVolumeChanged(50.0f);
        events.OnPaused(true);
        events.OnError(ERR_SOURCE_READ, 0);  // not the view's: the play thread ends the request
        events.OnPlaybackEnded();
    });
    EXPECT_TRUE(view.calls.empty()) << "a call ran on the engine's thread";
    // The progress follows once its interval passed.
    ASSERT_TRUE(IterateUntil([&] { return view.calls.size() == 4; }));
    Drain();
    EXPECT_EQ(view.calls, (std::vector<std::string>{"picture", "volume 50", "paused full screen",
                                                    "buffering Loading 40 waiting"}));
    for (const std::thread::id& thread : view.threads)
        EXPECT_EQ(thread, std::this_thread::get_id());
}

// A queue that fills and empties between two redraws shows only where it is at the redraw.
TEST_F(PlayerEventsToUiTest, ProgressReachesTheViewAtMostFourTimesASecondAsItIsThen) {
    RecordingView view;
    PlayerEventsToUi events(view);
    const auto start = std::chrono::steady_clock::now();
    FromEngineThread([&] {
        for (int percent = 0; percent <= 100; ++percent)
            events.OnBufferingProgress({BufferingStage::Buffering, percent, true});
        events.OnBufferingProgress({BufferingStage::Buffering, 99, false});
    });
    ASSERT_TRUE(IterateUntil([&] { return !view.calls.empty(); }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(240));
    EXPECT_EQ(view.calls, std::vector<std::string>{"buffering Buffering 99"});
    // Once taken, the next report is handed over again.
    FromEngineThread([&] { events.OnBufferingProgress({BufferingStage::Buffering, 2, true}); });
    ASSERT_TRUE(IterateUntil([&] { return view.calls.size() == 2; }));
    EXPECT_EQ(view.calls[1], "buffering Buffering 2 waiting");
}

TEST_F(PlayerEventsToUiTest, NothingReachesTheViewAfterTheEventsAreGone) {
    RecordingView view;
    auto events = std::make_unique<PlayerEventsToUi>(view);
    FromEngineThread([&] {
        events->OnFirstPicture();
        events->OnBufferingProgress({BufferingStage::Connecting, 0, false});
    });
    events.reset();
    const auto start = std::chrono::steady_clock::now();
    IterateUntil(
        [&] { return std::chrono::steady_clock::now() - start > std::chrono::seconds(1); });
    EXPECT_TRUE(view.calls.empty());
}

// The bars come back once, and the window starts below the task bar with the rest of its height.
TEST(PausedInFullScreen, TheTaskBarComesBackAndTheWindowMovesBelowIt) {
    FakePlayerWindow window;
    ShowTaskBarAndMoveBelowIt(window);
    EXPECT_EQ(window.Flags(), std::vector<unsigned>{0x15u});
    const auto moves = window.Moves();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].left, 0);
    EXPECT_EQ(moves[0].top, 26);
    EXPECT_EQ(moves[0].right, 240);
    EXPECT_EQ(moves[0].bottom, 320 - 26);
}

}  // namespace
