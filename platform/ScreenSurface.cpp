#include "platform/ScreenSurface.h"

#include <atomic>

namespace {
// The screen is one per process, as the display's primary surface is; renderers find it here.
std::atomic<ScreenSurface*> g_screenSurface{nullptr};
}  // namespace

ScreenSurface* GetScreenSurface() { return g_screenSurface.load(std::memory_order_acquire); }

void SetScreenSurface(ScreenSurface* surface) {
    g_screenSurface.store(surface, std::memory_order_release);
}
