#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/VideoRenderer.h"
#include "platform/memory/MemoryScreenSurface.h"
#include "platform/memory/MemoryWindow.h"

namespace {

// The playback thread draws while the UI thread switches full screen and runs display changes onto
// another screen: nothing is written outside either screen.
TEST(VideoRendererThreadedTest, DrawingWhileTheLayoutAndScreenChange) {
    MemoryScreenSurface portrait(240, 320);
    MemoryScreenSurface landscape(320, 240, SurfaceOrientation::Rotated90, 4);
    SetScreenSurface(&portrait);
    MemoryWindow main({0, 26, 240, 294});
    MemoryWindow video({0, 26, 240, 206});
    CDirectDrawRenderer renderer(&main, &video);
    ASSERT_EQ(renderer.Init(), 0);
    renderer.SetFullScreen(false);

    std::atomic<bool> stop{false};
    std::atomic<uint32_t> frames{0};
    std::thread playback([&] {
        const std::vector<uint8_t> frame(240 * 180 * 2, 0x3C);
        while (!stop) {
            int w = 0, h = 0, bpp = 0;
            renderer.GetInfo(&w, &h, &bpp);
            renderer.Draw(frame.data(), static_cast<uint32_t>(frame.size()));
            if (renderer.IsFullScreen()) main.SetFullScreen(FULL_SCREEN_OFF_FLAGS);
            ++frames;
        }
    });
    for (int i = 0; i < 300; ++i) {
        renderer.SetFullScreen(i % 2 == 0);
        if (i % 10 == 0) {
            SetScreenSurface(i % 20 == 0 ? &landscape : &portrait);
            renderer.ReleaseSurfaces();
            renderer.CreateSurfaces(&video);
            renderer.SetFullScreen(false);
            int w = 0, h = 0, bpp = 0;
            renderer.GetInfo(&w, &h, &bpp);
            EXPECT_EQ(bpp, 16);
        }
        std::this_thread::yield();
    }
    // Let the playback thread draw some frames after the last change too.
    const uint32_t seen = frames;
    while (frames < seen + 5) std::this_thread::yield();
    stop = true;
    playback.join();
    SetScreenSurface(nullptr);
    EXPECT_TRUE(portrait.GuardIntact());
    EXPECT_TRUE(landscape.GuardIntact());
    // A frame that meets a released renderer is dropped, never drawn twice.
    EXPECT_GT(portrait.DrawnCount() + landscape.DrawnCount(), 0u);
    EXPECT_LE(portrait.DrawnCount() + landscape.DrawnCount(), frames.load());
}

}  // namespace
