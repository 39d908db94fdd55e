// The screen's turns as GDK sees them: the default screen's "size-changed" signal (RandR), which
// the desktop emits when it turns the screen from the device's sensor.
//
// Threads: UI thread (GDK's display connection); the handler runs there.
#pragma once

#include <gdk/gdk.h>

#include <functional>

#include "platform/ScreenOrientation.h"

class GtkScreenOrientation : public ScreenOrientation {
  public:
    GtkScreenOrientation() = default;
    // Ends the watch.
    ~GtkScreenOrientation() override;
    GtkScreenOrientation(const GtkScreenOrientation&) = delete;
    GtkScreenOrientation& operator=(const GtkScreenOrientation&) = delete;

    void Watch(std::function<void(int width)> onTurned) override;

  private:
    static void OnSizeChanged(GdkScreen*, gpointer self);

    std::function<void(int)> onTurned_;
    int lastWidth_ = 0;
    gulong handler_ = 0;
};
