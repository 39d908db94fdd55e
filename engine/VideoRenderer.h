// Draws frames centred onto the screen surface, in the video window or full screen: 16-bit RGB565
// unless the playback asks for 32-bit pixels (SetPixelDepth).
//
// Contract: construct with the two windows (either may be the same object); Init once (UI or play
// thread); then SetFullScreen lays the picture out, and must be called once before frames show.
// Draw runs on the playback thread; SetFullScreen, IsFullScreen, GetInfo and the display change
// (ReleaseSurfaces, CreateSurfaces, SetFullScreen, GetInfo) may run on the UI thread at the same
// time: every field is guarded by the renderer's lock. The windows must outlive the renderer. Full
// screen moves fullScreenWindow; if that is also the video window and its back-end applies moves,
// the area grows by the task bar's height.
#pragma once

#include <cstdint>
#include <mutex>

#include "base/crtdbg.h"
#include "platform/ScreenSurface.h"
#include "platform/Window.h"

class IVideoRenderer : public TrackedObject {
  public:
    virtual ~IVideoRenderer() = default;
    virtual void SetFullScreen(bool fullScreen) = 0;
    virtual int Init() = 0;
    virtual int Reserved() { return 0; }
    virtual bool IsFullScreen() = 0;
    virtual int GetInfo(int* width, int* height, int* bitsPerPixel) = 0;
    // The pixel format Draw takes from now on, for this playback: 16 (RGB565, what the screen
    // starts with) or 32 (one native-endian 32-bit word 0x00RRGGBB per pixel, rows of width * 4
    // bytes). 0, or -1 when the screen cannot show that format: the caller stays with 16. GetInfo
    // reports the format in force. Playback thread, before the first frame of the new format.
    virtual int SetPixelDepth(int bitsPerPixel) { return bitsPerPixel == 16 ? 0 : -1; }
    virtual int Draw(const uint8_t* pixels, uint32_t bytes) = 0;
    virtual int CreateSurfaces(Window* window) = 0;
    virtual void ReleaseSurfaces() = 0;
};

// Height of the handheld's task bar, which full screen covers by moving the main window up.
constexpr int TASK_BAR_HEIGHT = 26;
// In the normal window the picture sits this many rows above the screen's centre.
constexpr int VIDEO_WINDOW_LIFT = 11;
constexpr unsigned FULL_SCREEN_ON_FLAGS =
    SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON | SHFS_HIDESTARTICON;
constexpr unsigned FULL_SCREEN_OFF_FLAGS =
    SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON | SHFS_SHOWSTARTICON;

class CDirectDrawRenderer : public IVideoRenderer {
  public:
    CDirectDrawRenderer(Window* fullScreenWindow, Window* videoWindow);
    ~CDirectDrawRenderer() override;
    // Full screen: hides the bars of fullScreenWindow and moves it up over the task bar. Both ways
    // the area is videoWindow's size, centred on the screen; except that 32-bit pictures full
    // screen get the whole screen as their area (the player fits the picture into it).
    void SetFullScreen(bool fullScreen) override;
    // 0, or -1 after telling the user (no screen, or its probe failed).
    int Init() override;
    bool IsFullScreen() override;
    int GetInfo(int* width, int* height, int* bitsPerPixel) override;
    // Asks the screen for 16- or 32-bit pixels and keeps that format for this renderer's life,
    // across display changes (a screen that cannot take it back falls to 16, seen in GetInfo).
    // Lays the picture out again for the new format (see SetFullScreen).
    int SetPixelDepth(int bitsPerPixel) override;
    // Copies one frame of areaWidth x areaHeight pixels of the format in force (rows of
    // areaWidth * bitsPerPixel / 8 bytes) onto the screen. Only the first `bytes` bytes of `pixels`
    // are read (a short frame leaves the rest of the area as it was), and only pixels that fall on
    // the surface are written. A failed lock drops the frame. Returns 0.
    int Draw(const uint8_t* pixels, uint32_t bytes) override;
    // Takes the process's screen, sets this renderer's pixel format on it (16 for a new renderer)
    // and probes it once for its format and size; 1 on success, 0 on failure.
    int CreateSurfaces(Window* window) override;
    void ReleaseSurfaces() override;

  private:
    // Both with lock_ held.
    bool ProbeLocked();
    void LayOutLocked();
    uint32_t FrameBytes() const;

    std::mutex lock_;
    ScreenSurface* primary_ = nullptr;
    Window* const fullScreenWindow_;
    Window* const videoWindow_;
    Window* currentWindow_ = nullptr;
    int videoWidth_ = 0, videoHeight_ = 0;  // videoWindow's, at the last SetFullScreen
    bool laidOut_ = false;
    int areaWidth_ = 0, areaHeight_ = 0;
    bool fullScreen_ = false;
    int bitsPerPixel_ = 0;
    int requestedBitsPerPixel_ = 16;
    uint32_t frameBytes_ = 0;
    int surfaceWidth_ = 0, surfaceHeight_ = 0;
    int offsetX_ = 0, offsetY_ = 0;
    int xPitch_ = 0, pitch_ = 0;
};
