// Where the video goes in the page view's area. The screen surface has the area's shape, scaled
// down when needed so that the picture (4:3, centred, lifted in the normal window) stays within
// the engine's display frame (for 32-bit pixels: the area at its own size, up to a bound); the
// window shows the surface scaled up to the area.
#pragma once

struct VideoLayout {
    int screenWidth = 0, screenHeight = 0;  // the screen surface
    int videoWidth = 0, videoHeight = 0;    // the picture on it
};

// The largest screen surface of a 32-bit playback, in pixels (a 4096 x 2304 picture's).
constexpr double kMaxDeepScreenPixels = 4096.0 * 2304.0;

// bitsPerPixel is the renderer's: 16 keeps the picture within the engine's display frame, 32 only
// the surface within kMaxDeepScreenPixels.
VideoLayout ComputeVideoLayout(int areaWidth, int areaHeight, bool fullScreen,
                               int bitsPerPixel = 16);
