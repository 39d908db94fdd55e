#include "engine/PowerRequest.h"

#include <mutex>

namespace {
std::mutex g_powerLock;
PowerRequestBackend g_backend;
int g_requests = 0;
}  // namespace

void SetPowerRequestBackend(const PowerRequestBackend& backend) {
    std::lock_guard lock(g_powerLock);
    g_backend = backend;
}

void AcquireDisplayPower() {
    std::lock_guard lock(g_powerLock);
    if (g_requests++ == 0 && g_backend.acquire) g_backend.acquire();
}

void ReleaseDisplayPower() {
    std::lock_guard lock(g_powerLock);
    if (g_requests == 0) return;
    if (--g_requests == 0 && g_backend.release) g_backend.release();
}
