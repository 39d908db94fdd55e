// Where the video goes in the page view's area. The screen surface has the area's shape, scaled
// down when needed so that the picture (4:3, centred, lifted in the normal window) stays within
// the engine's display frame; the window shows the surface scaled up to the area.
#pragma once

struct VideoLayout {
    int screenWidth = 0, screenHeight = 0;  // the screen surface
    int videoWidth = 0, videoHeight = 0;    // the picture on it
};

VideoLayout ComputeVideoLayout(int areaWidth, int areaHeight, bool fullScreen);
