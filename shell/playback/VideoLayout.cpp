#include "shell/playback/VideoLayout.h"

#include <algorithm>
#include <cmath>

#include "engine/EngineBuffers.h"
#include "engine/VideoRenderer.h"

VideoLayout ComputeVideoLayout(int areaWidth, int areaHeight, bool fullScreen, int bitsPerPixel) {
    // 16-bit pictures go through the engine's fixed display frame; 32-bit ones are scaled into a
    // buffer sized from the area (the whole screen full screen), so the area bounds them alone.
    const bool deep = bitsPerPixel == 32;
    const double kMaxPixels = deep ? kMaxDeepScreenPixels : DISPLAY_FRAME_BYTES / 2;
    // The renderer lifts the picture this much in the normal window: keep that margin on both
    // sides, so the whole picture lands on the surface.
    const int margin = fullScreen ? 0 : 2 * VIDEO_WINDOW_LIFT;
    areaWidth = std::max(areaWidth, 16);
    areaHeight = std::max(areaHeight, margin + 16);
    VideoLayout layout;
    double scale = 1.0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        layout.screenWidth = std::max(2, static_cast<int>(areaWidth * scale));
        layout.screenHeight = std::max(margin + 2, static_cast<int>(areaHeight * scale));
        int width = std::min(layout.screenWidth, (layout.screenHeight - margin) * 4 / 3);
        width &= ~3;
        layout.videoWidth = std::max(width, 4);
        layout.videoHeight = layout.videoWidth * 3 / 4;
        const double pixels = deep ? static_cast<double>(layout.screenWidth) * layout.screenHeight
                                   : static_cast<double>(layout.videoWidth) * layout.videoHeight;
        if (pixels <= kMaxPixels) break;
        scale *= std::sqrt(kMaxPixels / pixels) * 0.995;
    }
    return layout;
}
