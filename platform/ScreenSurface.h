// "The screen": a 16-bit-per-pixel surface that the video renderer locks, writes and unlocks.
// Back-ends: memory (headless runs and tests, optionally writing every drawn frame to an image
// file) and GTK (an RGB565 framebuffer presented in a window). Lock/Unlock are called from the
// playback thread (and, for the one probe at surface creation, from the UI thread) while the UI
// thread presents; every back-end serialises them against its own presentation.
#pragma once

#include <cstdint>

// What a lock hands out. Logical pixel (x, y), 0 <= x < width, 0 <= y < height, lies at
// pixels + x * xPitch + y * pitch; both steps may be negative (a rotated screen). The back-end
// guarantees that every such address and the following bytesPerPixel bytes are its own memory.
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
    // Waits while the surface is busy; returns false if it cannot be locked now. A successful Lock
    // must be followed by Unlock on the same thread.
    virtual bool Lock(SurfaceLock& lock) = 0;
    // Between Lock and Unlock: every pixel written since Lock lies in this rectangle (logical
    // pixels), so a back-end that presents may redraw only that part. Calls add up; without one the
    // whole surface counts as written.
    virtual void MarkChanged(int x, int y, int width, int height) {
        (void)x, (void)y, (void)width, (void)height;
    }
    // Ends the write. `drawn` tells that the pixels were written: a back-end that presents
    // schedules the redraw (or records the frame) only then, so that a probe lock shows nothing.
    virtual void Unlock(bool drawn) = 0;
};

// The process's screen, if the display layer is available; null stands for a missing display
// driver. Any thread may read it; whoever installs a surface keeps it alive until it is uninstalled
// and no renderer holds it any more.
ScreenSurface* GetScreenSurface();
void SetScreenSurface(ScreenSurface* surface);
