// The system going to sleep, as logind announces it (PrepareForSleep(true) on its Manager). While
// a video plays the program holds a "delay" sleep inhibitor, so that logind waits (up to its
// InhibitDelayMaxSec) until the video has paused; the inhibitor is given back right after the
// handler ran and when the playback ends. Without logind, or without a bus, nothing is reported
// and nothing is held.
//
// Threads: UI thread (signals and answers arrive through the main loop of the thread that made the
// object). Destroying the object ends the watch and gives any inhibitor back.
#pragma once

#include <gio/gio.h>

#include <functional>

#include "platform/SystemSleep.h"

class LogindSystemSleep : public SystemSleep {
  public:
    // `bus` may be null; it outlives the object.
    explicit LogindSystemSleep(GDBusConnection* bus);
    ~LogindSystemSleep() override;
    LogindSystemSleep(const LogindSystemSleep&) = delete;
    LogindSystemSleep& operator=(const LogindSystemSleep&) = delete;

    void Watch(std::function<void()> beforeSleep) override;
    // True takes the inhibitor unless it is held or asked for already (so a resumed video takes it
    // again after a sleep released it); false gives it back.
    void SetPlaying(bool playing) override;

  private:
    static void OnPrepareForSleep(GDBusConnection*, const char* sender, const char* path,
                                  const char* interface, const char* signal, GVariant* parameters,
                                  gpointer self);
    static void OnInhibitAnswer(GObject* source, GAsyncResult* result, gpointer self);
    void AskForInhibitor();
    void ReleaseInhibitor();

    GDBusConnection* bus_;
    GCancellable* cancellable_;
    guint prepareForSleep_ = 0;
    int inhibitorFd_ = -1;  // open while logind waits for us
    bool asking_ = false;
    bool playing_ = false;
    std::function<void()> beforeSleep_;
};
