// The device going to sleep (suspend). A video playing at that moment pauses first, as for a call,
// so that it waits where it was when the device wakes up.
//
// Threads: every call on the UI thread; the back-end calls the handler on the UI thread. Ownership:
// the application owns the back-end; the handler stays installed until the back-end is destroyed.
#pragma once

#include <functional>

class SystemSleep {
  public:
    virtual ~SystemSleep() = default;
    // From now on `beforeSleep` runs each time the system is about to sleep. Replaces an earlier
    // handler.
    virtual void Watch(std::function<void()> beforeSleep) = 0;
    // While a video plays the system is held back (for a bounded delay) until `beforeSleep` has
    // run; otherwise it sleeps at once. The application tells each start and end of a playback.
    virtual void SetPlaying(bool playing) = 0;
};
