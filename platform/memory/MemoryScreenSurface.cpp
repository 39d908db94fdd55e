/*
 * Keeps a screen's pixels in one heap block with a guard band of kGuardBytes at each end. Each
 * physical row of physicalStride_ bytes ends in rowPadding_ bytes that also keep the guard value.
 * Allocate builds this layout for 2 or 4 bytes per pixel. PixelOffset maps a logical (x, y) into
 * it for both orientations, and the readers, Fill, Lock and the frame writer all go through that
 * mapping. Lock takes mutex_ and holds it until Unlock, so inspections wait while a frame is
 * drawn, and a drawn frame is written out as PPM before the lock is released.
 */
#include "platform/memory/MemoryScreenSurface.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

namespace {

constexpr size_t kGuardBytes = 64;
constexpr uint8_t kGuardByte = 0xA5;

}  // namespace

MemoryScreenSurface::MemoryScreenSurface(int width, int height, SurfaceOrientation orientation,
                                         int rowPadding)
    : width_(width > 0 ? width : 0),
      height_(height > 0 ? height : 0),
      orientation_(orientation),
      rowPadding_(rowPadding > 0 ? rowPadding : 0) {
    // Starts as RGB565; if this allocation fails, memory_ stays empty and every Lock returns false
    // until SetPixelFormat allocates.
    Allocate(2);
}

MemoryScreenSurface::~MemoryScreenSurface() = default;

// Called with mutex_ held (or before anyone else can see the surface).
bool MemoryScreenSurface::Allocate(int bytesPerPixel) {
    // A rotated surface stores logical columns as physical rows: 320 x 240 logical becomes 320
    // rows of 240 pixels.
    const int physicalWidth = orientation_ == SurfaceOrientation::Normal ? width_ : height_;
    const int physicalRows = orientation_ == SurfaceOrientation::Normal ? height_ : width_;
    const int physicalStride = physicalWidth * bytesPerPixel + rowPadding_;
    // For 320 x 240 rotated with 2 bytes per pixel and 4 padding bytes, the stride is 484 and the
    // size is 128 + 484 * 320 = 155008 bytes.
    const size_t size = kGuardBytes * 2 + static_cast<size_t>(physicalStride) * physicalRows;
    std::unique_ptr<uint8_t[]> memory(new (std::nothrow) uint8_t[size]);
    // On failure, the previous block and layout are kept untouched.
    if (!memory) return false;
    memory_ = std::move(memory);
    size_ = size;
    physicalStride_ = physicalStride;
    physicalRows_ = physicalRows;
    bytesPerPixel_ = bytesPerPixel;
    // Everything starts as guard bytes and then only the pixel bytes are cleared, so row padding
    // keeps the guard value and is checked as well.
    std::memset(memory_.get(), kGuardByte, size_);
    // This runs after the layout fields are set, because PixelOffset reads them.
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            std::memset(memory_.get() + PixelOffset(x, y), 0, static_cast<size_t>(bytesPerPixel));
    return true;
}

bool MemoryScreenSurface::SetPixelFormat(int bitsPerPixel) {
    if (bitsPerPixel != 16 && bitsPerPixel != 32) return false;
    std::lock_guard guard(mutex_);
    // The same pixel size keeps the contents; a real switch clears the picture.
    if (memory_ && bitsPerPixel / 8 == bytesPerPixel_) return true;
    return Allocate(bitsPerPixel / 8);
}

int MemoryScreenSurface::BitsPerPixel() const {
    std::lock_guard guard(mutex_);
    return bytesPerPixel_ * 8;
}

size_t MemoryScreenSurface::PixelOffset(int x, int y) const {
    if (orientation_ == SurfaceOrientation::Normal)
        return kGuardBytes + static_cast<size_t>(y) * physicalStride_ +
               static_cast<size_t>(x) * bytesPerPixel_;
    // Turned by 90 degrees: logical rows run right to left across physical columns.
    return kGuardBytes + static_cast<size_t>(x) * physicalStride_ +
           static_cast<size_t>(height_ - 1 - y) * bytesPerPixel_;
}

bool MemoryScreenSurface::IsPixelByte(size_t offset) const {
    if (offset < kGuardBytes) return false;
    const size_t inside = offset - kGuardBytes;
    // Offsets past the last row fall into the trailing guard band, and columns past the pixels are
    // padding.
    const size_t row = inside / physicalStride_;
    const size_t column = inside % physicalStride_;
    const int physicalWidth = orientation_ == SurfaceOrientation::Normal ? width_ : height_;
    return row < static_cast<size_t>(physicalRows_) &&
           column < static_cast<size_t>(physicalWidth) * bytesPerPixel_;
}

bool MemoryScreenSurface::Lock(SurfaceLock& lock) {
    // Checked before the mutex, so a forced failure neither waits nor counts as a lock.
    if (lockFails_) return false;
    mutex_.lock();
    // Lock returns with mutex_ held, so Unlock may be called only after a true return.
    if (!memory_) {
        mutex_.unlock();
        return false;
    }
    ++lockCount_;
    lock.bitsPerPixel = bytesPerPixel_ * 8;
    lock.width = width_;
    lock.height = height_;
    if (orientation_ == SurfaceOrientation::Normal) {
        lock.pixels = memory_.get() + kGuardBytes;
        lock.xPitch = bytesPerPixel_;
        lock.pitch = physicalStride_;
    } else {
        // Logical (0, 0) is the rightmost pixel of physical row 0, and the pitch of
        // -bytesPerPixel_ steps one pixel leftwards for each logical row.
        lock.pixels = memory_.get() + PixelOffset(0, 0);
        lock.xPitch = physicalStride_;
        lock.pitch = -bytesPerPixel_;
    }
    return true;
}

void MemoryScreenSurface::Unlock(bool drawn) {
    if (drawn) {
        ++drawnCount_;
        // The frame is written before the mutex is released, so the file shows exactly the frame
        // just drawn.
        if (!framesFolder_.empty()) WriteFrame();
    }
    mutex_.unlock();
}

bool MemoryScreenSurface::SetFrameWriter(const std::string& folder, uint32_t maxFrames) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // Directory work happens before mutex_ is taken, so a draw is not held up by it.
    if (error || !std::filesystem::is_directory(folder, error)) return false;
    std::lock_guard guard(mutex_);
    framesFolder_ = folder;
    maxFrames_ = maxFrames;
    return true;
}

// Called with mutex_ held.
void MemoryScreenSurface::WriteFrame() {
    const uint32_t index = framesWritten_;
    // framesWritten_ counts across writer restarts, so the limit applies to the total and new
    // names continue the numbering.
    if (maxFrames_ != 0 && index >= maxFrames_) return;
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06u.ppm", index);
    const std::string path = framesFolder_ + name;
    std::vector<uint8_t> rgb(static_cast<size_t>(width_) * height_ * 3);
    uint8_t* out = rgb.data();
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            if (bytesPerPixel_ == 4) {
                uint32_t v;
                std::memcpy(&v, memory_.get() + PixelOffset(x, y), 4);
                *out++ = static_cast<uint8_t>(v >> 16);
                *out++ = static_cast<uint8_t>(v >> 8);
                *out++ = static_cast<uint8_t>(v);
                continue;
            }
            uint16_t v;
            std::memcpy(&v, memory_.get() + PixelOffset(x, y), 2);
            // Widens the 5- and 6-bit channels by repeating their top bits, so 31 becomes 255 and
            // 63 becomes 255.
            const unsigned r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
            *out++ = static_cast<uint8_t>(r << 3 | r >> 2);
            *out++ = static_cast<uint8_t>(g << 2 | g >> 4);
            *out++ = static_cast<uint8_t>(b << 3 | b >> 2);
        }
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file != nullptr;
    if (file) {
        ok = std::fprintf(file, "P6\n%d %d\n255\n", width_, height_) > 0 &&
             std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
        // fclose runs even when a write failed, and a failing close also fails the frame.
        ok = std::fclose(file) == 0 && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "frame writer: cannot write %s; no more frames are written\n",
                     path.c_str());
        frameWriteFailed_ = true;
        // Clearing the folder stops Unlock from trying again, and the failed frame is not counted.
        framesFolder_.clear();
        return;
    }
    ++framesWritten_;
}

uint16_t MemoryScreenSurface::Pixel(int x, int y) const {
    return static_cast<uint16_t>(PixelValue(x, y));
}

uint32_t MemoryScreenSurface::PixelValue(int x, int y) const {
    // The range is checked before locking, since width_ and height_ never change.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    std::lock_guard guard(mutex_);
    if (!memory_) return 0;
    if (bytesPerPixel_ == 4) {
        uint32_t v;
        std::memcpy(&v, memory_.get() + PixelOffset(x, y), 4);
        return v;
    }
    uint16_t v;
    std::memcpy(&v, memory_.get() + PixelOffset(x, y), 2);
    return v;
}

void MemoryScreenSurface::Fill(uint32_t colour) {
    std::lock_guard guard(mutex_);
    if (!memory_) return;
    const uint16_t colour16 = static_cast<uint16_t>(colour);
    // The value is copied in host byte order, and row padding is left untouched.
    const void* value = bytesPerPixel_ == 4 ? static_cast<const void*>(&colour) : &colour16;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            std::memcpy(memory_.get() + PixelOffset(x, y), value,
                        static_cast<size_t>(bytesPerPixel_));
}

bool MemoryScreenSurface::GuardIntact() const {
    std::lock_guard guard(mutex_);
    if (!memory_) return true;
    for (size_t i = 0; i < size_; ++i)
        if (!IsPixelByte(i) && memory_[i] != kGuardByte) return false;
    return true;
}
