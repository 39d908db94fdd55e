// Keeps the display awake while a video plays. The engine only asks; the back-end the application
// hands over does the work (on a desktop: a screensaver inhibit). Without one nothing happens.
//
// Threads: Acquire and Release from any thread (the play threads); calls pair up, nesting is
// counted, so the back-end sees one acquire for overlapping playbacks.
#pragma once

#include <mutex>

struct PowerRequestBackend {
    void (*acquire)() = nullptr;  // the display must stay on from now on
    void (*release)() = nullptr;  // undoes acquire
};

class PowerRequest {
  public:
    explicit PowerRequest(PowerRequestBackend backend = {}) : backend_(backend) {}
    PowerRequest(const PowerRequest&) = delete;
    PowerRequest& operator=(const PowerRequest&) = delete;

    void Acquire();
    void Release();

  private:
    std::mutex lock_;
    const PowerRequestBackend backend_;
    int requests_ = 0;
};
