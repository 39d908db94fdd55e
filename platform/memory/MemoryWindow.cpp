/*
 * Keeps the rectangle and a log of Move and SetFullScreen calls behind one mutex. The accessors
 * return copies, so a caller reads a snapshot without holding the lock.
 */
#include "platform/memory/MemoryWindow.h"

MemoryWindow::MemoryWindow(const WindowRect& rect) : rect_(rect) {}

WindowRect MemoryWindow::GetRect() const {
    std::lock_guard guard(mutex_);
    return rect_;
}

void MemoryWindow::Move(int x, int y, int width, int height, bool repaint) {
    std::lock_guard guard(mutex_);
    moves_.push_back({x, y, width, height, repaint});
    // Width and height become right and bottom edges: Move(10, 20, 300, 200) gives {10, 20, 310,
    // 220}.
    rect_ = {x, y, x + width, y + height};
}

void MemoryWindow::SetFullScreen(unsigned flags) {
    std::lock_guard guard(mutex_);
    fullScreenCalls_.push_back(flags);
}

void MemoryWindow::SetRect(const WindowRect& rect) {
    std::lock_guard guard(mutex_);
    // Unlike Move, this adds nothing to Moves().
    rect_ = rect;
}

std::vector<MemoryWindow::MoveCall> MemoryWindow::Moves() const {
    std::lock_guard guard(mutex_);
    return moves_;
}

std::vector<unsigned> MemoryWindow::FullScreenCalls() const {
    std::lock_guard guard(mutex_);
    return fullScreenCalls_;
}

void MemoryWindow::ClearCalls() {
    std::lock_guard guard(mutex_);
    moves_.clear();
    fullScreenCalls_.clear();
}
