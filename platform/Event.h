// A manual- or auto-reset event on a mutex and a condition variable.
#pragma once

#include <condition_variable>
#include <mutex>

class Event {
  public:
    enum Reset { ManualReset, AutoReset };
    explicit Event(Reset reset, bool initiallySet = false)
        : autoReset_(reset == AutoReset), set_(initiallySet) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // Waits until set or until `timeoutMs` passed (negative: no limit). True if it was set; an
    // auto-reset event is cleared by the waiter that sees it.
    bool Wait(int timeoutMs);

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    const bool autoReset_;
    bool set_;
};
