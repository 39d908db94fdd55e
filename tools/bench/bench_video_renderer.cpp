// Cost of copying one frame onto the screen: the whole-block copy, the row copy of a centred
// picture, the pixel-by-pixel copy of a rotated screen, and a 1280 x 720 picture of 32-bit pixels.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/VideoRenderer.h"
#include "platform/memory/MemoryScreenSurface.h"
#include "platform/memory/MemoryWindow.h"

namespace {

// Installs an in-memory screen surface of the given size and orientation. It builds a renderer
// over a full-screen main window and a video window of the picture size, then times Draw of one
// constant frame. The previous surface is restored on every return path, including both skips.
void DrawFrames(benchmark::State& state, int screenWidth, int screenHeight,
                SurfaceOrientation orientation, int areaWidth, int areaHeight,
                int bitsPerPixel = 16) {
    MemoryScreenSurface surface(screenWidth, screenHeight, orientation);
    ScreenSurface* previous = GetScreenSurface();
    SetScreenSurface(&surface);
    MemoryWindow main({0, 0, screenWidth, screenHeight});
    MemoryWindow video({0, 0, areaWidth, areaHeight});
    CDirectDrawRenderer renderer(&main, &video);
    if (renderer.Init() != 0) {
        state.SkipWithError("no screen");
        SetScreenSurface(previous);
        return;
    }
    renderer.SetFullScreen(true);
    if (renderer.SetPixelDepth(bitsPerPixel) != 0) {
        state.SkipWithError("pixel format refused");
        SetScreenSurface(previous);
        return;
    }
    // Frame size is width times height times bytes per pixel: 240 x 180 at 16 bits gives 86,400
    // bytes, and 1280 x 720 at 32 bits gives 3,686,400.
    const std::vector<uint8_t> frame(
        static_cast<size_t>(areaWidth) * areaHeight * (bitsPerPixel / 8), 0x5A);
    for (auto _ : state) renderer.Draw(frame.data(), static_cast<uint32_t>(frame.size()));
    // The count is of source frame bytes, so rates can be compared across screen layouts.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * frame.size());
    SetScreenSurface(previous);
}

void BM_DrawWholeRows(benchmark::State& state) {
    DrawFrames(state, 240, 320, SurfaceOrientation::Normal, 240, 180);
}
void BM_DrawCentred(benchmark::State& state) {
    // A 320 x 240 picture on a 640 x 480 screen leaves (640 - 320) / 2 = 160 columns on each side
    // and 120 rows above and below.
    DrawFrames(state, 640, 480, SurfaceOrientation::Normal, 320, 240);
}
void BM_DrawRotated(benchmark::State& state) {
    DrawFrames(state, 240, 320, SurfaceOrientation::Rotated90, 240, 180);
}

void BM_Draw720p32Bit(benchmark::State& state) {
    DrawFrames(state, 1280, 720, SurfaceOrientation::Normal, 1280, 720, 32);
}

}  // namespace

BENCHMARK(BM_DrawWholeRows);
BENCHMARK(BM_DrawCentred);
BENCHMARK(BM_DrawRotated);
BENCHMARK(BM_Draw720p32Bit);
