#include "engine/VideoRenderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/memory/MemoryScreenSurface.h"
#include "platform/memory/MemoryWindow.h"

namespace {

constexpr uint16_t kBackground = 0;

// A frame whose every pixel differs from its neighbours and from the background. A trailing odd
// byte is not the background either, so that drawing half a pixel shows.
std::vector<uint8_t> MakeFrame(size_t bytes) {
    std::vector<uint8_t> frame(bytes, 0xEE);
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        const uint16_t v = static_cast<uint16_t>(1 + (i / 2) % 65521);
        std::memcpy(&frame[i], &v, 2);
    }
    return frame;
}

// The same for 32-bit pixels: every byte of every pixel differs from its neighbours', so a pixel
// cut short, swapped or shifted shows.
std::vector<uint8_t> MakeFrame32(size_t bytes) {
    std::vector<uint8_t> frame(bytes, 0xEE);
    for (size_t i = 0; i + 3 < bytes; i += 4) {
        const uint32_t v = 0x01020304u + static_cast<uint32_t>(i / 4) * 0x01030507u;
        std::memcpy(&frame[i], &v, 4);
    }
    return frame;
}

uint32_t FramePixel(const std::vector<uint8_t>& frame, size_t index, int bytesPerPixel = 2) {
    if (bytesPerPixel == 4) {
        uint32_t v;
        std::memcpy(&v, &frame[index * 4], 4);
        return v;
    }
    uint16_t v;
    std::memcpy(&v, &frame[index * 2], 2);
    return v;
}

// Checks the whole surface: the frame placed at (x0, y0), cut to the surface and to the pixels
// given, and the background everywhere else.
void ExpectPlaced(const MemoryScreenSurface& surface, const std::vector<uint8_t>& frame, int w,
                  int h, int x0, int y0, int bytesPerPixel = 2) {
    EXPECT_EQ(surface.BitsPerPixel(), bytesPerPixel * 8);
    const size_t givenPixels = frame.size() / bytesPerPixel;
    int wrong = 0;
    for (int y = 0; y < surface.Height() && wrong < 5; ++y) {
        for (int x = 0; x < surface.Width() && wrong < 5; ++x) {
            const int fx = x - x0, fy = y - y0;
            uint32_t expected = kBackground;
            if (fx >= 0 && fy >= 0 && fx < w && fy < h) {
                const size_t index = static_cast<size_t>(fy) * w + fx;
                if (index < givenPixels) expected = FramePixel(frame, index, bytesPerPixel);
            }
            if (surface.PixelValue(x, y) != expected) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << surface.PixelValue(x, y)
                              << ", expected " << expected;
                ++wrong;
            }
        }
    }
    EXPECT_TRUE(surface.GuardIntact()) << "something was written outside the pixels";
}

class VideoRendererTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previousHandler_ =
            SetMessageBoxHandler([this](const std::string& text, const std::string& caption) {
                messages_.push_back(caption + ": " + text);
            });
    }
    void TearDown() override {
        SetScreenSurface(nullptr);
        SetMessageBoxHandler(previousHandler_);
    }

    MessageBoxHandler previousHandler_;
    std::vector<std::string> messages_;
};

TEST_F(VideoRendererTest, WithoutScreenInitTellsUserAndFails) {
    SetScreenSurface(nullptr);
    MemoryWindow window({0, 0, 240, 180});
    CDirectDrawRenderer renderer(&window, &window);
    EXPECT_EQ(renderer.Init(), -1);
    ASSERT_EQ(messages_, std::vector<std::string>{"Error: LoadDirectDraw failed"});

    messages_.clear();
    EXPECT_EQ(renderer.CreateSurfaces(&window), 0);
    EXPECT_EQ(messages_, std::vector<std::string>{"Error: Can't create direct draw"});

    // Without a surface a frame is dropped quietly.
    const std::vector<uint8_t> frame(240 * 180 * 2, 0x55);
    renderer.SetFullScreen(false);
    EXPECT_EQ(renderer.Draw(frame.data(), frame.size()), 0);
}

TEST_F(VideoRendererTest, InitProbesTheScreenWithoutPresentingAFrame) {
    MemoryScreenSurface surface(240, 320);
    SetScreenSurface(&surface);
    MemoryWindow main({0, 26, 240, 294});
    MemoryWindow video({0, 26, 240, 206});
    CDirectDrawRenderer renderer(&main, &video);
    ASSERT_EQ(renderer.Init(), 0);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(surface.LockCount(), 1u);
    EXPECT_EQ(surface.DrawnCount(), 0u);

    int w = -1, h = -1, bpp = -1;
    EXPECT_EQ(renderer.GetInfo(&w, &h, &bpp), 0);
    EXPECT_EQ(w, 0);  // no layout yet
    EXPECT_EQ(bpp, 16);
    renderer.SetFullScreen(false);
    renderer.GetInfo(&w, &h, &bpp);
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 180);
    EXPECT_EQ(bpp, 16);
}

TEST_F(VideoRendererTest, InitFailsWhenTheProbeCannotLock) {
    MemoryScreenSurface surface(240, 320);
    surface.SetLockFails(true);
    SetScreenSurface(&surface);
    MemoryWindow window({0, 0, 240, 180});
    CDirectDrawRenderer renderer(&window, &window);
    EXPECT_EQ(renderer.Init(), -1);
}

TEST_F(VideoRendererTest, FullScreenCoversTheTaskBarAndLeavingItTouchesNoWindow) {
    MemoryScreenSurface surface(240, 320);
    SetScreenSurface(&surface);
    MemoryWindow main({0, 26, 240, 294});
    MemoryWindow video({0, 26, 240, 206});
    CDirectDrawRenderer renderer(&main, &video);
    ASSERT_EQ(renderer.Init(), 0);

    renderer.SetFullScreen(true);
    EXPECT_TRUE(renderer.IsFullScreen());
    EXPECT_EQ(main.FullScreenCalls(), std::vector<unsigned>{0x2A});
    const auto moves = main.Moves();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].x, 0);
    EXPECT_EQ(moves[0].y, 0);         // top - 26
    EXPECT_EQ(moves[0].width, 240);   // right
    EXPECT_EQ(moves[0].height, 320);  // bottom + 26
    EXPECT_TRUE(moves[0].repaint);
    EXPECT_TRUE(video.Moves().empty());
    EXPECT_TRUE(video.FullScreenCalls().empty());

    main.ClearCalls();
    renderer.SetFullScreen(false);
    EXPECT_FALSE(renderer.IsFullScreen());
    EXPECT_TRUE(main.Moves().empty());
    EXPECT_TRUE(main.FullScreenCalls().empty());
    static_assert(FULL_SCREEN_OFF_FLAGS == 0x15);
}

// The handheld's own case: a 240 x 180 video window on a 240 x 320 screen is centred 70 rows down,
// and lifted by 11 rows in the normal window.
TEST_F(VideoRendererTest, PictureRowsInNormalWindowAndFullScreen) {
    MemoryScreenSurface surface(240, 320);
    SetScreenSurface(&surface);
    MemoryWindow main({0, 26, 240, 294});
    MemoryWindow video({0, 26, 240, 206});
    CDirectDrawRenderer renderer(&main, &video);
    ASSERT_EQ(renderer.Init(), 0);
    std::vector<uint8_t> frame(240 * 180 * 2);
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 240; ++x) {
            const uint16_t v = static_cast<uint16_t>(1000 + y);
            std::memcpy(&frame[(y * 240 + x) * 2], &v, 2);
        }

    renderer.SetFullScreen(false);
    renderer.Draw(frame.data(), frame.size());
    EXPECT_EQ(surface.Pixel(0, 58), kBackground);
    EXPECT_EQ(surface.Pixel(0, 59), 1000);
    EXPECT_EQ(surface.Pixel(239, 238), 1179);
    EXPECT_EQ(surface.Pixel(0, 239), kBackground);

    surface.Fill(kBackground);
    renderer.SetFullScreen(true);
    renderer.Draw(frame.data(), frame.size());
    EXPECT_EQ(surface.Pixel(0, 69), kBackground);
    EXPECT_EQ(surface.Pixel(0, 70), 1000);
    EXPECT_EQ(surface.Pixel(239, 249), 1179);
    EXPECT_EQ(surface.Pixel(0, 250), kBackground);
    EXPECT_EQ(surface.DrawnCount(), 2u);
}

struct Placement {
    const char* name;
    int surfaceWidth, surfaceHeight;
    SurfaceOrientation orientation;
    int rowPadding;
    int areaWidth, areaHeight;
    bool fullScreen;
    int expectX, expectY;  // top-left of the picture on the surface
};

class VideoRendererPlacementTest : public VideoRendererTest,
                                   public ::testing::WithParamInterface<Placement> {};

TEST_P(VideoRendererPlacementTest, CentresAndClipsToTheSurface) {
    const Placement& p = GetParam();
    MemoryScreenSurface surface(p.surfaceWidth, p.surfaceHeight, p.orientation, p.rowPadding);
    SetScreenSurface(&surface);
    MemoryWindow main({0, 0, p.surfaceWidth, p.surfaceHeight});
    MemoryWindow video({5, 7, 5 + p.areaWidth, 7 + p.areaHeight});
    CDirectDrawRenderer renderer(&main, &video);
    ASSERT_EQ(renderer.Init(), 0);
    renderer.SetFullScreen(p.fullScreen);

    const auto frame = MakeFrame(static_cast<size_t>(p.areaWidth) * p.areaHeight * 2);
    EXPECT_EQ(renderer.Draw(frame.data(), frame.size()), 0);
    ExpectPlaced(surface, frame, p.areaWidth, p.areaHeight, p.expectX, p.expectY);
}

const Placement kPlacements[] = {
    {"WholeRowsFullScreen", 240, 320, SurfaceOrientation::Normal, 0, 240, 180, true, 0, 70},
    {"WholeRowsWindow", 240, 320, SurfaceOrientation::Normal, 0, 240, 180, false, 0, 59},
    {"CentredBothWays", 320, 240, SurfaceOrientation::Normal, 0, 176, 144, true, 72, 48},
    {"RowPadding", 240, 320, SurfaceOrientation::Normal, 6, 100, 50, false, 70, 124},
    {"PaddedFullWidth", 240, 320, SurfaceOrientation::Normal, 4, 240, 180, true, 0, 70},
    {"Rotated", 240, 320, SurfaceOrientation::Rotated90, 0, 240, 180, false, 0, 59},
    {"RotatedOddSizes", 241, 321, SurfaceOrientation::Rotated90, 2, 175, 99, true, 33, 111},
    {"LargerThanSurface", 240, 320, SurfaceOrientation::Normal, 0, 320, 400, true, 0, 0},
    {"LargerRotatedWindow", 240, 320, SurfaceOrientation::Rotated90, 0, 300, 330, false, 0, -11},
    {"ScreenSizedWindowLosesTopRows", 176, 144, SurfaceOrientation::Normal, 0, 176, 144, false, 0,
     -11},
    {"TallerOnly", 176, 144, SurfaceOrientation::Normal, 0, 100, 200, false, 38, -11},
    {"TinySurface", 1, 1, SurfaceOrientation::Normal, 0, 1, 1, true, 0, 0},
    {"TinySurfaceWindow", 1, 1, SurfaceOrientation::Normal, 0, 1, 1, false, 0, -11},
    {"EmptyArea", 240, 320, SurfaceOrientation::Normal, 0, 0, 0, false, 120, 149},
};

// The same layouts with 32-bit pixels: whole words land where 16-bit pixels would in the normal
// window, and cover the whole screen full screen, also on a rotated screen (negative pitch) and
// on rows with padding.
TEST_P(VideoRendererPlacementTest, CentresAndClips32BitPixels) {
    const Placement& p = GetParam();
    MemoryScreenSurface surface(p.surfaceWidth, p.surfaceHeight, p.orientation, p.rowPadding);
    SetScreenSurface(&surface);
    MemoryWindow main({0, 0, p.surfaceWidth, p.surfaceHeight});
    MemoryWindow video({5, 7, 5 + p.areaWidth, 7 + p.areaHeight});
    CDirectDrawRenderer renderer(&main, &video);
    ASSERT_EQ(renderer.Init(), 0);
    renderer.SetFullScreen(p.fullScreen);
    ASSERT_EQ(renderer.SetPixelDepth(32), 0);
    int w = 0, h = 0, bpp = 0;
    renderer.GetInfo(&w, &h, &bpp);
    EXPECT_EQ(bpp, 32);
    // Full screen the whole screen is the area: the player fits the picture into it.
    EXPECT_EQ(w, p.fullScreen ? p.surfaceWidth : p.areaWidth);
    EXPECT_EQ(h, p.fullScreen ? p.surfaceHeight : p.areaHeight);

    const auto frame = MakeFrame32(static_cast<size_t>(w) * h * 4);
    EXPECT_EQ(renderer.Draw(frame.data(), static_cast<uint32_t>(frame.size())), 0);
    if (p.fullScreen)
        ExpectPlaced(surface, frame, p.surfaceWidth, p.surfaceHeight, 0, 0, 4);
    else
        ExpectPlaced(surface, frame, p.areaWidth, p.areaHeight, p.expectX, p.expectY, 4);
}

INSTANTIATE_TEST_SUITE_P(Table, VideoRendererPlacementTest, ::testing::ValuesIn(kPlacements),
                         [](const auto& info) { return std::string(info.param.name); });

// The frame's byte count comes from the player and may disagree with the area after a display
// change. Only the bytes given are read (the vectors are exactly that long, so ASan sees any
// overread) and the surface is never written past the area.
TEST_F(VideoRendererTest, ByteCountsOtherThanTheAreaAreSafe) {
    struct Case {
        const char* name;
        int surfaceWidth, surfaceHeight;
        int rowPadding;
        bool fullScreen;
        size_t bytes;
    };
    constexpr int kW = 240, kH = 180;
    constexpr size_t kArea = kW * kH * 2;
    const Case cases[] = {
        {"none", 240, 320, 0, true, 0},
        {"one byte", 240, 320, 0, true, 1},
        {"half a frame and a bit", 240, 320, 0, true, kArea / 2 + 3},
        {"one byte short", 240, 320, 0, true, kArea - 1},
        {"exact", 240, 320, 0, true, kArea},
        {"twice the area", 240, 320, 0, true, kArea * 2},
        {"twice the area, clipped", 240, 200, 0, false, kArea * 2},
        {"short, per pixel", 250, 320, 2, false, kArea / 3 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryScreenSurface surface(c.surfaceWidth, c.surfaceHeight, SurfaceOrientation::Normal,
                                    c.rowPadding);
        SetScreenSurface(&surface);
        MemoryWindow main({0, 0, c.surfaceWidth, c.surfaceHeight});
        MemoryWindow video({0, 0, kW, kH});
        CDirectDrawRenderer renderer(&main, &video);
        ASSERT_EQ(renderer.Init(), 0);
        renderer.SetFullScreen(c.fullScreen);
        const auto frame = MakeFrame(c.bytes);
        EXPECT_EQ(renderer.Draw(frame.empty() ? nullptr : frame.data(), c.bytes), 0);
        const int x0 = (c.surfaceWidth - kW) / 2;
        const int y0 =
            (c.surfaceHeight > kH ? (c.surfaceHeight - kH) / 2 : 0) - (c.fullScreen ? 0 : 11);
        // Only whole pixels count; a trailing odd byte is not drawn.
        std::vector<uint8_t> expected(frame.begin(),
                                      frame.begin() + std::min(frame.size(), kArea) / 2 * 2);
        ExpectPlaced(surface, expected, kW, kH, x0, y0);
    }
    // A null frame with a byte count draws nothing.
    MemoryScreenSurface surface(240, 320);
    SetScreenSurface(&surface);
    MemoryWindow window({0, 0, kW, kH});
    CDirectDrawRenderer renderer(&window, &window);
    ASSERT_EQ(renderer.Init(), 0);
    renderer.SetFullScreen(true);
    EXPECT_EQ(renderer.Draw(nullptr, kArea), 0);
    ExpectPlaced(surface, {}, kW, kH, 0, 70);
}

// 32-bit frames follow the same rules: the area counts four bytes a pixel, only whole pixels of
// the bytes given are drawn, and a short frame leaves the rest of the area as it was.
TEST_F(VideoRendererTest, ByteCountsOf32BitFramesAreSafe) {
    constexpr int kW = 240, kH = 180;
    constexpr size_t kArea = kW * kH * 4;
    const struct {
        const char* name;
        int surfaceWidth, rowPadding;
        size_t bytes;
    } cases[] = {
        {"three bytes", 240, 0, 3},
        {"half a frame and a bit", 240, 0, kArea / 2 + 6},
        {"16-bit frame's size", 240, 0, kArea / 2},
        {"exact", 240, 0, kArea},
        {"twice the area", 240, 0, kArea * 2},
        {"short, per row", 250, 4, kArea / 3 + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryScreenSurface surface(c.surfaceWidth, 320, SurfaceOrientation::Normal, c.rowPadding);
        SetScreenSurface(&surface);
        MemoryWindow main({0, 0, c.surfaceWidth, 320});
        MemoryWindow video({0, 0, kW, kH});
        CDirectDrawRenderer renderer(&main, &video);
        ASSERT_EQ(renderer.Init(), 0);
        renderer.SetFullScreen(false);
        ASSERT_EQ(renderer.SetPixelDepth(32), 0);
        const auto frame = MakeFrame32(c.bytes);
        EXPECT_EQ(renderer.Draw(frame.data(), static_cast<uint32_t>(c.bytes)), 0);
        std::vector<uint8_t> expected(frame.begin(),
                                      frame.begin() + std::min(frame.size(), kArea) / 4 * 4);
        ExpectPlaced(surface, expected, kW, kH, (c.surfaceWidth - kW) / 2, 59, 4);
    }
}

// The format belongs to the playback: it holds across a display change, goes back to 16 when
// asked, and a new renderer (the next playback) starts the screen at 16 again.
TEST_F(VideoRendererTest, PixelDepthLastsForTheRenderersPlayback) {
    MemoryScreenSurface first(240, 320);
    SetScreenSurface(&first);
    MemoryWindow main({0, 0, 240, 320});
    MemoryWindow video({0, 0, 240, 180});
    int w = 0, h = 0, bpp = 0;
    {
        CDirectDrawRenderer renderer(&main, &video);
        ASSERT_EQ(renderer.Init(), 0);
        renderer.SetFullScreen(false);
        EXPECT_EQ(renderer.SetPixelDepth(24), -1);
        EXPECT_EQ(renderer.SetPixelDepth(0), -1);
        renderer.GetInfo(&w, &h, &bpp);
        EXPECT_EQ(bpp, 16);
        ASSERT_EQ(renderer.SetPixelDepth(32), 0);
        const auto frame32 = MakeFrame32(240 * 180 * 4);
        renderer.Draw(frame32.data(), static_cast<uint32_t>(frame32.size()));
        ExpectPlaced(first, frame32, 240, 180, 0, 59, 4);

        // A frame of the old format after a switch the renderer did not make is dropped.
        first.SetPixelFormat(16);
        renderer.Draw(frame32.data(), static_cast<uint32_t>(frame32.size()));
        ExpectPlaced(first, {}, 240, 180, 0, 59);
        ASSERT_EQ(renderer.SetPixelDepth(32), 0);

        MemoryScreenSurface second(320, 240, SurfaceOrientation::Rotated90);
        SetScreenSurface(&second);
        renderer.ReleaseSurfaces();
        ASSERT_EQ(renderer.CreateSurfaces(&video), 1);
        renderer.SetFullScreen(false);
        renderer.GetInfo(&w, &h, &bpp);
        EXPECT_EQ(bpp, 32);
        renderer.Draw(frame32.data(), static_cast<uint32_t>(frame32.size()));
        ExpectPlaced(second, frame32, 240, 180, 40, 19, 4);

        ASSERT_EQ(renderer.SetPixelDepth(16), 0);
        renderer.GetInfo(&w, &h, &bpp);
        EXPECT_EQ(bpp, 16);
        const auto frame16 = MakeFrame(240 * 180 * 2);
        renderer.Draw(frame16.data(), static_cast<uint32_t>(frame16.size()));
        ExpectPlaced(second, frame16, 240, 180, 40, 19);

        SetScreenSurface(&first);
        renderer.ReleaseSurfaces();
        ASSERT_EQ(renderer.CreateSurfaces(&video), 1);
        ASSERT_EQ(renderer.SetPixelDepth(32), 0);
    }
    EXPECT_EQ(first.BitsPerPixel(), 32);
    CDirectDrawRenderer next(&main, &video);
    ASSERT_EQ(next.Init(), 0);
    next.SetFullScreen(false);
    next.GetInfo(&w, &h, &bpp);
    EXPECT_EQ(bpp, 16);
    const auto frame16 = MakeFrame(240 * 180 * 2);
    next.Draw(frame16.data(), static_cast<uint32_t>(frame16.size()));
    ExpectPlaced(first, frame16, 240, 180, 0, 59);
}

// A screen that shows only RGB565 refuses 32 bits, and the playback goes on at 16, also when a
// display change brings such a screen in the middle of a 32-bit playback.
TEST_F(VideoRendererTest, ScreenWithout32BitPixelsKeeps16) {
    class Only16 : public ScreenSurface {
      public:
        explicit Only16(MemoryScreenSurface& real) : real_(real) {}
        bool Lock(SurfaceLock& lock) override { return real_.Lock(lock); }
        void Unlock(bool drawn) override { real_.Unlock(drawn); }

      private:
        MemoryScreenSurface& real_;
    };
    MemoryScreenSurface real(240, 320);
    Only16 only16(real);
    SetScreenSurface(&only16);
    MemoryWindow main({0, 0, 240, 320});
    MemoryWindow window({0, 0, 240, 180});
    CDirectDrawRenderer renderer(&main, &window);
    ASSERT_EQ(renderer.Init(), 0);
    renderer.SetFullScreen(true);
    EXPECT_EQ(renderer.SetPixelDepth(32), -1);
    int w = 0, h = 0, bpp = 0;
    renderer.GetInfo(&w, &h, &bpp);
    EXPECT_EQ(bpp, 16);

    MemoryScreenSurface capable(240, 320);
    SetScreenSurface(&capable);
    renderer.ReleaseSurfaces();
    ASSERT_EQ(renderer.CreateSurfaces(&window), 1);
    ASSERT_EQ(renderer.SetPixelDepth(32), 0);
    SetScreenSurface(&only16);
    renderer.ReleaseSurfaces();
    ASSERT_EQ(renderer.CreateSurfaces(&window), 1);
    renderer.GetInfo(&w, &h, &bpp);
    EXPECT_EQ(bpp, 16);
    const auto frame = MakeFrame(240 * 180 * 2);
    renderer.Draw(frame.data(), static_cast<uint32_t>(frame.size()));
    ExpectPlaced(real, frame, 240, 180, 0, 70);
}

// Full screen, a 32-bit playback gets the whole screen as its area (the player letterboxes the
// picture in it), also on a new screen after a display change; the video window's 4:3 box stays
// the area in the normal window and for 16-bit pixels.
TEST_F(VideoRendererTest, FullScreen32BitPicturesFillTheScreen) {
    MemoryScreenSurface first(320, 240);
    SetScreenSurface(&first);
    MemoryWindow main({0, 0, 320, 240});
    MemoryWindow video({0, 0, 160, 120});
    CDirectDrawRenderer renderer(&main, &video);
    ASSERT_EQ(renderer.Init(), 0);
    renderer.SetFullScreen(false);
    ASSERT_EQ(renderer.SetPixelDepth(32), 0);
    const auto area = [&renderer] {
        int w = 0, h = 0, bpp = 0;
        renderer.GetInfo(&w, &h, &bpp);
        return std::vector<int>{w, h, bpp};
    };
    EXPECT_EQ(area(), (std::vector<int>{160, 120, 32}));

    renderer.SetFullScreen(true);
    EXPECT_EQ(area(), (std::vector<int>{320, 240, 32}));
    const auto whole = MakeFrame32(320 * 240 * 4);
    renderer.Draw(whole.data(), static_cast<uint32_t>(whole.size()));
    ExpectPlaced(first, whole, 320, 240, 0, 0, 4);

    MemoryScreenSurface second(640, 360);
    SetScreenSurface(&second);
    renderer.ReleaseSurfaces();
    ASSERT_EQ(renderer.CreateSurfaces(&video), 1);
    EXPECT_EQ(area(), (std::vector<int>{640, 360, 32}));

    ASSERT_EQ(renderer.SetPixelDepth(16), 0);
    EXPECT_EQ(area(), (std::vector<int>{160, 120, 16}));
    const auto box = MakeFrame(160 * 120 * 2);
    renderer.Draw(box.data(), static_cast<uint32_t>(box.size()));
    ExpectPlaced(second, box, 160, 120, 240, 120);
}

TEST_F(VideoRendererTest, FailedLockDropsTheFrame) {
    MemoryScreenSurface surface(240, 320);
    SetScreenSurface(&surface);
    MemoryWindow window({0, 0, 240, 180});
    CDirectDrawRenderer renderer(&window, &window);
    ASSERT_EQ(renderer.Init(), 0);
    renderer.SetFullScreen(true);
    surface.SetLockFails(true);
    const std::vector<uint8_t> frame(240 * 180 * 2, 0x77);
    EXPECT_EQ(renderer.Draw(frame.data(), frame.size()), 0);
    surface.SetLockFails(false);
    EXPECT_EQ(surface.DrawnCount(), 0u);
    ExpectPlaced(surface, {}, 240, 180, 0, 70);
    EXPECT_TRUE(messages_.empty());
}

// Hands out a smaller surface than its first (probing) lock announced, as a screen that changed
// size between the probe and a frame does.
class ShrinkingSurface : public ScreenSurface {
  public:
    explicit ShrinkingSurface(MemoryScreenSurface& real) : real_(real) {}
    bool Lock(SurfaceLock& lock) override {
        if (!real_.Lock(lock)) return false;
        if (locks_++ == 0) {
            lock.width *= 2;
            lock.height *= 2;
        }
        return true;
    }
    void Unlock(bool drawn) override { real_.Unlock(drawn); }

  private:
    MemoryScreenSurface& real_;
    int locks_ = 0;
};

TEST_F(VideoRendererTest, ClipsToTheSurfaceOfEachLockNotOfTheProbe) {
    MemoryScreenSurface real(176, 144);
    ShrinkingSurface surface(real);
    SetScreenSurface(&surface);
    MemoryWindow main({0, 0, 176, 144});
    MemoryWindow video({0, 0, 176, 144});
    CDirectDrawRenderer renderer(&main, &video);
    ASSERT_EQ(renderer.Init(), 0);
    renderer.SetFullScreen(true);  // centred on the announced 352 x 288: at (88, 72)
    const auto frame = MakeFrame(176 * 144 * 2);
    renderer.Draw(frame.data(), frame.size());
    ExpectPlaced(real, frame, 176, 144, 88, 72);
}

TEST_F(VideoRendererTest, DisplayChangeMovesDrawingToTheNewScreen) {
    MemoryScreenSurface first(240, 320);
    SetScreenSurface(&first);
    MemoryWindow main({0, 26, 240, 294});
    MemoryWindow video({0, 26, 240, 206});
    CDirectDrawRenderer renderer(&main, &video);
    ASSERT_EQ(renderer.Init(), 0);
    renderer.SetFullScreen(true);

    MemoryScreenSurface second(320, 240);
    SetScreenSurface(&second);
    renderer.ReleaseSurfaces();
    const auto frame = MakeFrame(240 * 180 * 2);
    renderer.Draw(frame.data(), frame.size());  // released: nothing drawn anywhere
    EXPECT_EQ(first.DrawnCount() + second.DrawnCount(), 0u);

    ASSERT_EQ(renderer.CreateSurfaces(&video), 1);
    renderer.SetFullScreen(false);
    int w = 0, h = 0, bpp = 0;
    renderer.GetInfo(&w, &h, &bpp);
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 180);
    renderer.Draw(frame.data(), frame.size());
    EXPECT_EQ(first.DrawnCount(), 0u);
    ExpectPlaced(second, frame, 240, 180, 40, 30 - 11);
}

// Records the rectangles a frame is said to have changed.
class ChangeRecordingSurface : public ScreenSurface {
  public:
    explicit ChangeRecordingSurface(MemoryScreenSurface& real) : real_(real) {}
    bool Lock(SurfaceLock& lock) override { return real_.Lock(lock); }
    void MarkChanged(int x, int y, int width, int height) override {
        changes.push_back({x, y, x + width, y + height});
    }
    void Unlock(bool drawn) override { real_.Unlock(drawn); }
    std::vector<WindowRect> changes;

  private:
    MemoryScreenSurface& real_;
};

// Only the picture's place is handed on as changed, cut to the screen, so the rest of the screen
// is not shown again for every frame.
TEST_F(VideoRendererTest, TellsTheScreenWhichPartAFrameChanged) {
    const struct {
        const char* name;
        WindowRect video;
        bool fullScreen;
        WindowRect changed;
    } cases[] = {
        {"normal window", {0, 26, 240, 206}, false, {0, 59, 240, 239}},
        {"full screen", {0, 26, 240, 206}, true, {0, 70, 240, 250}},
        {"wider than the screen", {0, 0, 300, 100}, false, {0, 99, 240, 199}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryScreenSurface real(240, 320);
        ChangeRecordingSurface surface(real);
        SetScreenSurface(&surface);
        MemoryWindow main({0, 0, 240, 320});
        MemoryWindow video(c.video);
        CDirectDrawRenderer renderer(&main, &video);
        ASSERT_EQ(renderer.Init(), 0);
        renderer.SetFullScreen(c.fullScreen);
        const int w = c.video.right - c.video.left, h = c.video.bottom - c.video.top;
        const auto frame = MakeFrame(static_cast<size_t>(w) * h * 2);
        renderer.Draw(frame.data(), static_cast<uint32_t>(frame.size()));
        ASSERT_EQ(surface.changes.size(), 1u);
        const WindowRect r = surface.changes[0];
        EXPECT_EQ(r.left, c.changed.left);
        EXPECT_EQ(r.top, c.changed.top);
        EXPECT_EQ(r.right, c.changed.right);
        EXPECT_EQ(r.bottom, c.changed.bottom);
        SetScreenSurface(nullptr);
    }
}

}  // namespace
