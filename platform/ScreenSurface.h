// "The screen": a 16-bit-per-pixel surface that the video renderer locks, writes and unlocks.
// Back-ends: memory (headless runs and tests, optionally writing every frame to an image file) and GTK
// (an RGB565 framebuffer presented over the page view). Lock/Unlock may be called from the playback
// thread while the UI thread presents; the back-end synchronises.
#pragma once

#include <cstdint>

struct SurfaceLock {
    uint8_t* pixels = nullptr;
    int pitch = 0;   // bytes between vertically adjacent pixels
    int xPitch = 0;  // bytes between horizontally adjacent pixels
    int width = 0;
    int height = 0;
    int bitsPerPixel = 16;
};

class ScreenSurface {
public:
    virtual ~ScreenSurface() = default;
    // Returns false if the surface cannot be locked now.
    virtual bool Lock(SurfaceLock& lock) = 0;
    // Ends the write; a back-end that presents schedules the redraw here.
    virtual void Unlock() = 0;
};

// The process's screen, if the display layer is available; null stands for a missing display driver.
ScreenSurface* GetScreenSurface();
void SetScreenSurface(ScreenSurface* surface);
