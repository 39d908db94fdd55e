// The screen turning between portrait and landscape. The desktop turns the screen from the device's
// sensor; the program sees a turn as the screen's width changing.
//
// Threads: Watch on the UI thread; the back-end calls the handler on the UI thread. Ownership: the
// application owns the back-end; the handler stays installed until the back-end is destroyed.
#pragma once

#include <functional>

class ScreenOrientation {
  public:
    virtual ~ScreenOrientation() = default;
    // From now on `onTurned` runs with the new width (pixels) each time the screen's width differs
    // from the last width seen, the first one being the width when Watch was called. A change of
    // height alone is not a turn. Replaces an earlier handler.
    virtual void Watch(std::function<void(int width)> onTurned) = 0;
};
