// "The screen": a surface that the video renderer locks, writes and unlocks. Its pixels are RGB565
// (16 bits, what every surface starts with) or, once asked for, 32-bit words 0x00RRGGBB in the
// machine's byte order. Back-ends: memory (headless runs and tests, optionally writing every drawn
// frame to an image file) and GTK (a framebuffer presented in a window). Lock/Unlock are called
// from the playback thread (and, for the one probe at surface creation, from the UI thread) while
// the UI thread presents; every back-end serialises them against its own presentation.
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
    int bitsPerPixel = 16;  // 16 (RGB565) or 32 (0x00RRGGBB)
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
    // The format of the pixels from the next Lock on: 16 or 32 bits. Switching clears the surface
    // to black; asking for the format in force changes nothing. False (format unchanged) when the
    // back-end cannot hold that format. Not between Lock and Unlock.
    virtual bool SetPixelFormat(int bitsPerPixel) { return bitsPerPixel == 16; }
};

// The process's screen, if the display layer is available; null stands for a missing display
// driver. Any thread may read it; whoever installs a surface keeps it alive until it is uninstalled
// and no renderer holds it any more.
ScreenSurface* GetScreenSurface();
void SetScreenSurface(ScreenSurface* surface);
