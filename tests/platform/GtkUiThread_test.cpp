// Work handed to the UI thread: a thread that waits for the UI is served by the UI's loop (also a
// nested one, as a modal dialog runs), and never waits past the UI's shutdown.
#include "platform/gtk/GtkUiThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

// Runs the default main context, as the UI thread's (possibly nested) loop does, until `done`.
template <typename Done>
void IterateUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::yield();
    }
}

TEST(GtkUiThread, WaitersAreServedByTheLoopAndReleasedByShutdown) {
    g_main_context_acquire(g_main_context_default());
    MarkUiThread();
    ASSERT_TRUE(OnUiThread());

    // On the UI thread the work runs at once.
    bool ranHere = false;
    EXPECT_TRUE(RunOnUiThreadAndWait([&] { ranHere = true; }));
    EXPECT_TRUE(ranHere);

    // From another thread it runs when the loop turns, and the caller waits for it.
    std::atomic<bool> ran{false};
    auto served = std::async(std::launch::async, [&] {
        EXPECT_FALSE(OnUiThread());
        return RunOnUiThreadAndWait([&] { ran = true; });
    });
    IterateUntil([&] { return ran.load(); });
    EXPECT_TRUE(served.get());

    // The UI shuts down without turning its loop again: the waiting thread is let go, and its
    // work never runs afterwards.
    std::atomic<bool> late{false};
    auto released =
        std::async(std::launch::async, [&] { return RunOnUiThreadAndWait([&] { late = true; }); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    BeginUiShutdown();
    EXPECT_EQ(released.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_FALSE(released.get());
    IterateUntil([] { return !g_main_context_pending(nullptr); });
    EXPECT_FALSE(late.load());
    g_main_context_release(g_main_context_default());
}

}  // namespace
