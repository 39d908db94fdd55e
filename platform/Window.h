// A window the video renderer lays the picture out in, in screen coordinates ("the screen" is the
// ScreenSurface the renderer draws on).
//
// Threads: the renderer and the player call these from the UI thread and from the playback thread
// (the latter when leaving full screen on pause). Every back-end accepts calls from any thread:
// GetRect answers from state it keeps itself, Move and SetFullScreen hand the work to the UI thread
// where they must.
#pragma once

struct WindowRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Flags of the full-screen switch, as the handheld's shell names them.
constexpr unsigned SHFS_SHOWTASKBAR = 0x0001;
constexpr unsigned SHFS_HIDETASKBAR = 0x0002;
constexpr unsigned SHFS_SHOWSIPBUTTON = 0x0004;
constexpr unsigned SHFS_HIDESIPBUTTON = 0x0008;
constexpr unsigned SHFS_SHOWSTARTICON = 0x0010;
constexpr unsigned SHFS_HIDESTARTICON = 0x0020;

class Window {
  public:
    virtual ~Window() = default;
    virtual WindowRect GetRect() const = 0;
    virtual void Move(int x, int y, int width, int height, bool repaint) = 0;
    // Hides or shows the bars around the window (SHFS_* flags).
    virtual void SetFullScreen(unsigned flags) = 0;
};
