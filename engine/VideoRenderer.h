// Draws 16-bit frames centred onto the screen surface, in the video window or full screen.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/ScreenSurface.h"
#include "platform/Window.h"
#include "shell/crtdbg.h"

class IVideoRenderer : public TrackedObject {
public:
    virtual ~IVideoRenderer() = default;
    virtual void SetFullScreen(bool fullScreen) = 0;
    virtual int Init() = 0;
    virtual int Reserved() { return 0; }
    virtual bool IsFullScreen() = 0;
    virtual int GetInfo(int* width, int* height, int* bitsPerPixel) = 0;
    virtual int Draw(const uint8_t* pixels, uint32_t bytes) = 0;
    virtual int CreateSurfaces(Window* window) = 0;
    virtual void ReleaseSurfaces() = 0;
};

class CDirectDrawRenderer : public IVideoRenderer {
public:
    CDirectDrawRenderer(Window* fullScreenWindow, Window* videoWindow);
    ~CDirectDrawRenderer() override;
    void SetFullScreen(bool fullScreen) override;
    int Init() override;
    bool IsFullScreen() override;
    int GetInfo(int* width, int* height, int* bitsPerPixel) override;
    int Draw(const uint8_t* pixels, uint32_t bytes) override;
    int CreateSurfaces(Window* window) override;
    void ReleaseSurfaces() override;

private:
    std::mutex lock_;
    ScreenSurface* primary_ = nullptr;
    Window* fullScreenWindow_;
    Window* videoWindow_;
    Window* currentWindow_ = nullptr;
    int areaWidth_ = 0, areaHeight_ = 0;
    bool fullScreen_ = false;
    int bitsPerPixel_ = 0;
    uint32_t frameBytes_ = 0;
    int surfaceWidth_ = 0, surfaceHeight_ = 0;
    int offsetX_ = 0, offsetY_ = 0;
    int xPitch_ = 0, pitch_ = 0;
};
