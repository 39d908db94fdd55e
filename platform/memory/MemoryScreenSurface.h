// A screen in memory: for headless runs and tests. Optionally every drawn frame (each Unlock(true))
// is written as a binary PPM image of 8-bit RGB samples, from either pixel format
// (frame-000000.ppm, frame-000001.ppm, ...) into a folder.
//
// The pixel memory is surrounded by guard bytes, and each physical row may carry padding bytes that
// are not pixels; GuardIntact tells whether anything wrote outside the pixels. A rotated layout
// hands out a negative pitch, as a screen turned by 90 degrees does.
//
// Threads: Lock/Unlock from one thread at a time (the surface is held from Lock to Unlock); the
// inspection operations may be called from any thread and wait while the surface is locked.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ScreenSurface.h"

enum class SurfaceOrientation { Normal, Rotated90 };

class MemoryScreenSurface : public ScreenSurface {
  public:
    // width x height logical pixels, RGB565, cleared to 0. rowPadding extra bytes end each physical
    // row, in either pixel format.
    MemoryScreenSurface(int width, int height,
                        SurfaceOrientation orientation = SurfaceOrientation::Normal,
                        int rowPadding = 0);
    ~MemoryScreenSurface() override;

    bool Lock(SurfaceLock& lock) override;
    void Unlock(bool drawn) override;
    // 16 or 32 bits; a switch lays the memory out anew (same orientation and row padding), cleared
    // to 0.
    bool SetPixelFormat(int bitsPerPixel) override;

    // Starts writing every drawn frame into `folder` (created if missing); maxFrames 0 means no
    // limit. Returns false if the folder cannot be made. A failed write stops the writer and is
    // reported once on stderr.
    bool SetFrameWriter(const std::string& folder, uint32_t maxFrames = 0);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int BitsPerPixel() const;
    // The pixel as stored: RGB565, or 0x00RRGGBB in 32-bit mode. Pixel keeps its low 16 bits.
    uint16_t Pixel(int x, int y) const;
    uint32_t PixelValue(int x, int y) const;
    // Every pixel to `colour` in the format in force (its low 16 bits in 16-bit mode).
    void Fill(uint32_t colour);
    bool GuardIntact() const;
    // Makes every following Lock fail (tests of dropped frames).
    void SetLockFails(bool fails) { lockFails_ = fails; }

    uint32_t LockCount() const { return lockCount_; }
    uint32_t DrawnCount() const { return drawnCount_; }
    uint32_t FramesWritten() const { return framesWritten_; }
    bool FrameWriteFailed() const { return frameWriteFailed_; }

  private:
    bool Allocate(int bytesPerPixel);
    size_t PixelOffset(int x, int y) const;
    bool IsPixelByte(size_t offset) const;
    void WriteFrame();

    const int width_;
    const int height_;
    const SurfaceOrientation orientation_;
    const int rowPadding_;
    // The layout below is guarded by mutex_ (it changes only with the pixel format).
    int bytesPerPixel_ = 2;
    int physicalStride_ = 0;
    int physicalRows_ = 0;
    size_t size_ = 0;
    std::unique_ptr<uint8_t[]> memory_;
    mutable std::mutex mutex_;  // held from Lock to Unlock
    std::atomic<bool> lockFails_{false};
    std::atomic<uint32_t> lockCount_{0};
    std::atomic<uint32_t> drawnCount_{0};
    std::atomic<uint32_t> framesWritten_{0};
    std::atomic<bool> frameWriteFailed_{false};
    std::string framesFolder_;  // guarded by mutex_
    uint32_t maxFrames_ = 0;    // guarded by mutex_
};
