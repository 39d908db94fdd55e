// A window that is only a rectangle: for headless runs and tests. It records every Move and
// full-screen switch so that tests can check the layout steps. All operations are safe from any
// thread.
#pragma once

#include <mutex>
#include <vector>

#include "platform/Window.h"

class MemoryWindow : public Window {
  public:
    struct MoveCall {
        int x, y, width, height;
        bool repaint;
    };

    explicit MemoryWindow(const WindowRect& rect = {});

    WindowRect GetRect() const override;
    // Records the call and makes (x, y, x + width, y + height) the new rectangle.
    void Move(int x, int y, int width, int height, bool repaint) override;
    // Records the flags; nothing else changes.
    void SetFullScreen(unsigned flags) override;

    void SetRect(const WindowRect& rect);
    std::vector<MoveCall> Moves() const;
    std::vector<unsigned> FullScreenCalls() const;
    void ClearCalls();

  private:
    mutable std::mutex mutex_;
    WindowRect rect_;
    std::vector<MoveCall> moves_;
    std::vector<unsigned> fullScreenCalls_;
};
