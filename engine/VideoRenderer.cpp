#include "engine/VideoRenderer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/MessageBox.h"

namespace {

// The layout keeps the area below 32768 x 32768, so that frameBytes of 32-bit pixels stays within
// 32 bits.
int AreaExtent(int from, int to) {
    const long long extent = static_cast<long long>(to) - from;
    return static_cast<int>(std::clamp<long long>(extent, 0, 32767));
}

// Copies the visible part of a w x h frame of `bytesPerPixel`-byte pixels placed at (x0, y0) on the
// locked surface. At most `sourcePixels` pixels of the frame are read.
void CopyClipped(const SurfaceLock& surface, const uint8_t* pixels, uint64_t sourcePixels,
                 int bytesPerPixel, int w, int h, int x0, int y0) {
    const int columnStart = std::max(0, -x0);
    const int columnEnd = std::min(w, surface.width - x0);
    const int rowStart = std::max(0, -y0);
    const int rowEnd = std::min(h, surface.height - y0);
    for (int row = rowStart; row < rowEnd; ++row) {
        const uint64_t rowFirst = static_cast<uint64_t>(row) * w;
        if (rowFirst >= sourcePixels) break;
        const int available = static_cast<int>(std::min<uint64_t>(w, sourcePixels - rowFirst));
        const int end = std::min(columnEnd, available);
        if (end <= columnStart) continue;
        const uint8_t* src = pixels + (rowFirst + columnStart) * bytesPerPixel;
        uint8_t* dst = surface.pixels + static_cast<ptrdiff_t>(y0 + row) * surface.pitch +
                       static_cast<ptrdiff_t>(x0 + columnStart) * surface.xPitch;
        if (surface.xPitch == bytesPerPixel) {
            std::memcpy(dst, src, static_cast<size_t>(end - columnStart) * bytesPerPixel);
            continue;
        }
        for (int column = columnStart; column < end; ++column) {
            std::memcpy(dst, src, static_cast<size_t>(bytesPerPixel));
            dst += surface.xPitch;
            src += bytesPerPixel;
        }
    }
}

}  // namespace

CDirectDrawRenderer::CDirectDrawRenderer(Window* fullScreenWindow, Window* videoWindow)
    : fullScreenWindow_(fullScreenWindow), videoWindow_(videoWindow) {}

CDirectDrawRenderer::~CDirectDrawRenderer() { ReleaseSurfaces(); }

int CDirectDrawRenderer::Init() {
    if (!GetScreenSurface()) {
        ShowMessageBox("LoadDirectDraw failed", "Error");
        return -1;
    }
    return CreateSurfaces(videoWindow_) == 1 ? 0 : -1;
}

int CDirectDrawRenderer::CreateSurfaces(Window* /*window*/) {
    ScreenSurface* surface = GetScreenSurface();
    if (!surface) {
        ShowMessageBox("Can't create direct draw", "Error");
        return 0;
    }
    std::lock_guard guard(lock_);
    primary_ = surface;
    // A new screen (a display change) keeps the playback's format; one this renderer cannot put
    // back falls to 16 bits, which every screen shows, and GetInfo tells the caller.
    if (!surface->SetPixelFormat(requestedBitsPerPixel_)) {
        requestedBitsPerPixel_ = 16;
        surface->SetPixelFormat(16);
    }
    if (!ProbeLocked()) return 0;
    // The area may depend on the format and the screen's size (full screen, 32 bits).
    if (laidOut_) LayOutLocked();
    return 1;
}

bool CDirectDrawRenderer::ProbeLocked() {
    SurfaceLock probe;
    if (!primary_->Lock(probe)) return false;
    bitsPerPixel_ = probe.bitsPerPixel;
    xPitch_ = probe.xPitch;
    pitch_ = probe.pitch;
    surfaceWidth_ = probe.width;
    surfaceHeight_ = probe.height;
    primary_->Unlock(false);
    return true;
}

int CDirectDrawRenderer::SetPixelDepth(int bitsPerPixel) {
    if (bitsPerPixel != 16 && bitsPerPixel != 32) return -1;
    std::lock_guard guard(lock_);
    if (!primary_) {
        // Nothing to switch yet: CreateSurfaces sets 16 bits on the screen it takes.
        return bitsPerPixel == 16 ? 0 : -1;
    }
    if (!primary_->SetPixelFormat(bitsPerPixel)) return -1;
    requestedBitsPerPixel_ = bitsPerPixel;
    if (!ProbeLocked()) bitsPerPixel_ = bitsPerPixel;
    if (laidOut_)
        LayOutLocked();
    else
        frameBytes_ = FrameBytes();
    return 0;
}

uint32_t CDirectDrawRenderer::FrameBytes() const {
    return static_cast<uint32_t>(areaWidth_) * static_cast<uint32_t>(areaHeight_) *
           static_cast<uint32_t>(bitsPerPixel_ == 32 ? 4 : 2);
}

void CDirectDrawRenderer::ReleaseSurfaces() {
    // The screen belongs to the platform layer: releasing only forgets it.
    std::lock_guard guard(lock_);
    primary_ = nullptr;
}

void CDirectDrawRenderer::SetFullScreen(bool fullScreen) {
    // Window calls stay outside the lock: a back-end may hand them to the UI thread.
    if (fullScreen && fullScreenWindow_) {
        const WindowRect r = fullScreenWindow_->GetRect();
        fullScreenWindow_->SetFullScreen(FULL_SCREEN_ON_FLAGS);
        fullScreenWindow_->Move(r.left, r.top - TASK_BAR_HEIGHT, r.right,
                                r.bottom + TASK_BAR_HEIGHT, true);
    }
    const WindowRect video = videoWindow_ ? videoWindow_->GetRect() : WindowRect{};

    std::lock_guard guard(lock_);
    fullScreen_ = fullScreen;
    currentWindow_ = fullScreen ? fullScreenWindow_ : videoWindow_;
    videoWidth_ = AreaExtent(video.left, video.right);
    videoHeight_ = AreaExtent(video.top, video.bottom);
    laidOut_ = true;
    LayOutLocked();
}

void CDirectDrawRenderer::LayOutLocked() {
    // 32-bit pictures are scaled by the player to whatever area it is given: full screen they
    // fill the whole screen rather than the video window's box.
    const bool wholeScreen = fullScreen_ && bitsPerPixel_ == 32;
    areaWidth_ = wholeScreen ? std::clamp(surfaceWidth_, 0, 32767) : videoWidth_;
    areaHeight_ = wholeScreen ? std::clamp(surfaceHeight_, 0, 32767) : videoHeight_;
    frameBytes_ = FrameBytes();
    offsetX_ = surfaceWidth_ > areaWidth_ ? (surfaceWidth_ - areaWidth_) / 2 : 0;
    offsetY_ = surfaceHeight_ > areaHeight_ ? (surfaceHeight_ - areaHeight_) / 2 : 0;
}

bool CDirectDrawRenderer::IsFullScreen() {
    std::lock_guard guard(lock_);
    return fullScreen_;
}

int CDirectDrawRenderer::GetInfo(int* width, int* height, int* bitsPerPixel) {
    std::lock_guard guard(lock_);
    if (width) *width = areaWidth_;
    if (height) *height = areaHeight_;
    if (bitsPerPixel) *bitsPerPixel = bitsPerPixel_;
    return 0;
}

int CDirectDrawRenderer::Draw(const uint8_t* pixels, uint32_t bytes) {
    std::lock_guard guard(lock_);
    if (!primary_) return 0;
    SurfaceLock surface;
    if (!primary_->Lock(surface)) return 0;
    // A surface of another format would take these pixels for something else: drop the frame.
    const int bitsPerPixel = bitsPerPixel_;
    if ((bitsPerPixel != 16 && bitsPerPixel != 32) || surface.bitsPerPixel != bitsPerPixel ||
        !surface.pixels) {
        primary_->Unlock(false);
        return 0;
    }
    const int bytesPerPixel = bitsPerPixel / 8;
    const int w = areaWidth_;
    const int h = areaHeight_;
    // The whole frame is never more than the area, nor more than the caller gave.
    const uint32_t copyBytes = pixels ? std::min(bytes, frameBytes_) : 0;
    // In the normal window the picture sits a little above the screen's centre.
    const int x0 = offsetX_;
    const int y0 = offsetY_ - (fullScreen_ ? 0 : VIDEO_WINDOW_LIFT);
    // The geometry comes from this lock, not from the probe: the surface may have changed since.
    const bool wholeFrameFits =
        x0 == 0 && y0 >= 0 && w <= surface.width && y0 + h <= surface.height;
    if (copyBytes > 0 && surface.xPitch == bytesPerPixel && surface.pitch == w * bytesPerPixel &&
        wholeFrameFits) {
        // A partial last pixel is not a pixel: leave it out.
        std::memcpy(surface.pixels + static_cast<ptrdiff_t>(y0) * surface.pitch, pixels,
                    copyBytes / bytesPerPixel * bytesPerPixel);
    } else if (copyBytes > 0) {
        CopyClipped(surface, pixels, copyBytes / bytesPerPixel, bytesPerPixel, w, h, x0, y0);
    }
    // Only the picture's place changed; the rest of the screen need not be shown again.
    const int left = std::max(x0, 0), top = std::max(y0, 0);
    const int right = std::min(x0 + w, surface.width), bottom = std::min(y0 + h, surface.height);
    primary_->MarkChanged(left, top, std::max(right - left, 0), std::max(bottom - top, 0));
    primary_->Unlock(true);
    return 0;
}
