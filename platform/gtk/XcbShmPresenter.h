// Puts RGB565 or 32-bit 0x00RRGGBB pictures into an X window with as little work for the X server
// as there can be: the pixels are converted here to the window's own format (32-bit pictures into
// a 24-bit window are copied row by row, unchanged) and handed over in shared memory
// (MIT-SHM), so the server only copies them; where the server cannot map our memory they travel as
// a plain image. It talks to the server over a connection of its own, so the drawing thread never
// touches GDK's.
//
// Threads: one thread at a time (the owner serialises Bind, Unbind and Present); Bind and Unbind
// may come from another thread than Present.
#pragma once

#include <cstdint>
#include <string>

struct xcb_connection_t;

// The window to draw into and the format of its pixels.
struct PresenterTarget {
    std::string display;  // X display name, e.g. ":0"
    uint32_t window = 0;  // X window id
    int depth = 0;
    uint32_t redMask = 0, greenMask = 0, blueMask = 0;
    int width = 0, height = 0;  // the picture's size; Present copies parts of it
};

class XcbShmPresenter {
  public:
    XcbShmPresenter() = default;
    ~XcbShmPresenter();
    XcbShmPresenter(const XcbShmPresenter&) = delete;
    XcbShmPresenter& operator=(const XcbShmPresenter&) = delete;

    // Draws into target.window from now on. False (and Present does nothing) when the window's
    // format is neither RGB565 nor 24-bit RGB, or the display cannot be reached.
    bool Bind(const PresenterTarget& target);
    // Once it returns the server has carried out every request of ours: the window may go.
    void Unbind();
    bool Bound() const { return window_ != 0; }
    bool SharesMemory() const { return shmSegment_ != 0; }

    // Copies the rectangle (x, y, width, height) of a picture of target.width x target.height
    // pixels (`stride` bytes per row; bitsPerPixel 16 = RGB565, 32 = native-endian 0x00RRGGBB) to
    // the same place in the window. False when nothing could be sent (not bound, the connection
    // failed, or another pixel format).
    bool Present(const uint8_t* pixels, int stride, int bitsPerPixel, int x, int y, int width,
                 int height);

  private:
    bool Connect(const std::string& display);
    bool MakeImage();
    void FreeImage();
    void Convert(const uint8_t* pixels, int stride, int x, int y, int width, int height);
    void Convert32(const uint8_t* pixels, int stride, int x, int y, int width, int height);
    // Waits for the server to have read the shared image (the reply to a request sent after it).
    void AwaitServer();
    void DropEvents();

    xcb_connection_t* connection_ = nullptr;
    std::string display_;
    uint32_t window_ = 0;
    uint32_t gc_ = 0;
    int depth_ = 0;
    int bytesPerPixel_ = 0;
    bool swapBytes_ = false;  // the server wants the other byte order
    int width_ = 0, height_ = 0;
    int imageStride_ = 0;
    uint8_t* image_ = nullptr;  // shared memory, or our own buffer without MIT-SHM
    uint32_t shmSegment_ = 0;
    bool awaiting_ = false;
    unsigned int awaitSequence_ = 0;
};
