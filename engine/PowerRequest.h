// Keeps the display awake while a video plays. The engine only asks; a back-end installed by the
// application does the work (on a desktop: a screensaver inhibit). Without a back-end nothing
// happens.
#pragma once

struct PowerRequestBackend {
    void (*acquire)() = nullptr;  // the display must stay on from now on
    void (*release)() = nullptr;  // undoes acquire
};

// Installs the back-end (an empty one removes it). Call before any playback starts.
void SetPowerRequestBackend(const PowerRequestBackend& backend);
// Called by the play thread around a playback; calls pair up, nesting is counted.
void AcquireDisplayPower();
void ReleaseDisplayPower();
